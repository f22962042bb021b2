// The people area's records: call memos, spam marks and the places of
// numbers. It keeps their state (memos, marks and places in objects of
// their own), asks the core for it, takes their events (its own table) and
// answers the screens' questions about them, which read the history and
// the names of the contacts. Interface thread only.
#pragma once

#include "corelink.h"
#include "memos.h"
#include "places.h"
#include "spammarks.h"

#include <QObject>
#include <QVariantMap>

class Contacts;
class History;

class Records : public QObject
{
	Q_OBJECT

public:
	Records(CoreLink &link, const Contacts &contacts, const History &history);

	QVariantMap memo() const { return memos_.map(); }
	QString memoPlaying() const { return memos_.playing(); }
	QString memoVoices() const { return memos_.voices(); }
	const Memos &memos() const { return memos_; }
	bool memoUnknown(const QString &number) const { return memos_.unknown(number); }
	QVariantMap memoClipFor(const QString &number) const { return memos_.index().newestClipOf(number); }
	QString memoNoteFor(const QString &number) const { return memos_.index().noteOf(number); }
	void setMemoNote(const QString &number, const QString &text) { memos_.setNote(number, text); }
	void playMemo(const QString &clip, const QString &voices) { memos_.play(clip, voices); }
	void stopMemo() { memos_.stop(); }
	void deleteMemo(const QString &clip) { memos_.remove(clip); }
	void memoDismiss(const QString &number) { memos_.dismiss(number); }
	int spamRevision() const { return spam_.revision(); }
	int placesRevision() const { return places_.revision(); }
	QString spamOf(const QString &number) const { return spam_.of(number); }

	/* Asks the core for the memos and both spam lists. */
	void refresh();
	/* The core's places changed: all of them (a new index, a new
	 * language: every label is stale) or one table. */
	void placesArrived(bool invalidate) { places_.arrived(invalidate); }
	QString placeOf(const QString &number) { return places_.placeOf(number); }

	/* The clip of a row of the history the screens see. */
	QVariantMap memoClipOfCall(const QString &historyId) const;
	/* The unknown numbers of the shown history and the memos worth
	 * saving as contacts. */
	QStringList memoToSave() const;
	/* Marks the number as spam, with the facts of the newest call with
	 * it, and the clip when given; the core reports it to the service. */
	void markSpam(const QString &number, const QString &note, const QString &clip);
	void unmarkSpam(const QString &number);

signals:
	void memoChanged();
	void memoPlayingChanged();
	void spamChanged();
	void placesChanged();

private:
	/* Reloads both spam lists whole. */
	void refreshSpam();
	/* The outcome of a report to the service ("spam.reported"). */
	void reported(const QJsonObject &ev);

	CoreLink &link_;
	const History &history_;
	Memos memos_;
	SpamMarks spam_;
	Places places_{link_};
};
