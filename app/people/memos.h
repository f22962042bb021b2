// Call memos: the core's clips and notes (mirrored whole from "memo.list"
// at every change), what the core is playing and with which voices, the
// questions the screens and the call code ask about numbers and history
// rows, and the numbers the user no longer wants to be offered for saving
// (the interface setting "memo/dismissed", which only grows).
// Interface thread only.
#pragma once

#include "corelink.h"
#include "memoindex.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class Contacts;

class Memos : public QObject
{
	Q_OBJECT

public:
	/* contacts: whether a number has a name. */
	Memos(CoreLink &link, const Contacts &contacts);

	QVariantMap map() const { return index_.map(); }
	QString playing() const { return playing_; }
	QString voices() const { return voices_; }
	const MemoIndex &index() const { return index_; }

	/* Asks the core for the whole index again. */
	void refresh();
	/* A "memo.playback" event: the clip while "playing", else none. */
	void playback(const QJsonObject &ev);

	/* The core records memos: "calls.memo_allowed" and
	 * "calls.memo_record" are both true. */
	bool recordOn() const;
	/* A caller worth a memo: at least seven dial characters and no name
	 * known for the number. */
	bool unknown(const QString &number) const;
	/* The clip of a history row. callLogRow is the service's call-log row
	 * of that id when the call log is shown and the local history has no
	 * such row; empty otherwise. */
	QVariantMap clipOfHistoryRow(const QString &historyId,
				     const QJsonObject &callLogRow) const;
	/* The unknown numbers worth saving as contacts, each once (by key) in
	 * the form of its first appearance: from the shown history's rows
	 * that were not plain missed calls, then the clips, then the notes;
	 * none that the user dismissed. */
	QStringList toSave(const QList<QJsonObject> &historyRows) const;

	/* Keeps the note (trimmed; empty removes it), unless it is the note
	 * already kept. */
	void setNote(const QString &number, const QString &text);
	/* Plays the clip with the voices ("both" when empty), which are kept
	 * for the next play; a refusal is told to the user. */
	void play(const QString &clip, const QString &voices);
	void stop();
	void remove(const QString &clip);
	/* The number is never offered for saving again, in any form. */
	void dismiss(const QString &number);

signals:
	void changed();
	void playingChanged();

private:
	QStringList dismissed() const;
	/* Tells the user that the clip can't be played, and why in the log. */
	void refused(const QString &clip, const QString &error);

	CoreLink &link_;
	const Contacts &contacts_;
	MemoIndex index_;
	QString playing_;
	QString voices_ = QStringLiteral("both");
};
