// The calls that the history page lists: all of them or only the missed
// ones (a row left out takes no delegate), each with its "header" role, true
// on the first listed call of its day, its "first" role, true on the top
// row, and the count of missed calls over all of them. It follows the
// history that the screens see (this computer's or the service's call
// log). While the page is on screen, its rows' times and days follow the
// clock (MinuteTick). Interface thread only.
#pragma once

#include "minutetick.h"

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

public:
	explicit HistoryShown(History &history);

	bool missedOnly() const { return missedOnly_; }
	void setMissedOnly(bool missedOnly);
	int missedCount() const { return missedCount_; }
	bool onScreen() const { return tick_.shown(); }
	void setOnScreen(bool onScreen);

	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;

signals:
	void missedOnlyChanged();
	void missedCountChanged();
	void onScreenChanged();

protected:
	bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
	void follow();
	void recount();
	/* Rows came, went or moved: any listed row may have gained or lost
	 * its header or its place at the top. Told once every listener (a
	 * view) has taken the change, so that each applies it to the row it
	 * now holds there. */
	void placesMoved();
	const HistoryRows *rows() const;

	History &history_;
	bool missedOnly_ = false;
	int missedCount_ = 0;
	int headerRole_ = -1;
	int firstRole_ = -1;
	int dayRole_ = -1;
	MinuteTick tick_;
};
