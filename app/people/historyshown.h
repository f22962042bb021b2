// The calls that the history page lists: all of them or only the missed
// ones (a row left out takes no delegate), each with its "header" role, true
// on the first listed call of its day, its "first" role, true on the top
// row, and the count of missed calls over all of them. It follows the
// history that the screens see (this computer's or the service's call
// log). While the page is on screen, its rows' times and days follow the
// clock (MinuteTick). While the pointer rests on the list, a call that
// comes is held out of it: listed, it would push the rows down under the
// pointer, and a click meant for one row would act on another. Interface
// thread only.
#pragma once

#include "minutetick.h"

#include <QSet>
#include <QSortFilterProxyModel>

class History;
class HistoryRows;

class HistoryShown : public QSortFilterProxyModel
{
	Q_OBJECT
	Q_PROPERTY(bool missedOnly READ missedOnly WRITE setMissedOnly NOTIFY missedOnlyChanged)
	Q_PROPERTY(int missedCount READ missedCount NOTIFY missedCountChanged)
	/* The list is on screen: its page shown, in a window neither hidden
	 * nor minimised. */
	Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
	/* The pointer rests on the list: calls that come wait, and are listed
	 * when it is false again. */
	Q_PROPERTY(bool holding READ holding WRITE setHolding NOTIFY holdingChanged)

public:
	explicit HistoryShown(History &history);

	bool missedOnly() const { return missedOnly_; }
	void setMissedOnly(bool missedOnly);
	int missedCount() const { return missedCount_; }
	bool onScreen() const { return tick_.shown(); }
	void setOnScreen(bool onScreen);
	bool holding() const { return holding_; }
	void setHolding(bool holding);

	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;

signals:
	void missedOnlyChanged();
	void missedCountChanged();
	void onScreenChanged();
	void holdingChanged();

protected:
	bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
	void follow();
	/* Rows first..last of the history came: held while holding. */
	void holdNew(int first, int last);
	void recount();
	/* Rows came, went or moved: any listed row may have gained or lost
	 * its header or its place at the top. Told once every listener (a
	 * view) has taken the change, so that each applies it to the row it
	 * now holds there. */
	void placesMoved();
	const HistoryRows *rows() const;

	History &history_;
	bool missedOnly_ = false;
	bool holding_ = false;
	/* The ids of the calls held out of the list. */
	QSet<QString> held_;
	int missedCount_ = 0;
	int headerRole_ = -1;
	int firstRole_ = -1;
	int dayRole_ = -1;
	MinuteTick tick_;
};
