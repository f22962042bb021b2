// The call history: the one kept on this computer (history.json in the
// data folder, newest first) and the service's call log, of which the
// screens see one (the call log once the service says it is on); the count
// of missed calls not yet looked at (kept in the preferences at once).
// Interface thread only.
#pragma once

#include "corelink.h"
#include "historyrows.h"
#include "statefile.h"

#include <QObject>
#include <QVariantMap>

class Contacts;
class Lines;
class Records;

class History : public QObject
{
	Q_OBJECT

public:
	/* contacts: the names of the rows; dataDir: where the file lives. */
	History(CoreLink &link, const Contacts &contacts, const QString &dataDir);

	/* The history the screens see. */
	HistoryRows *shown() { return callLogEnabled_ ? &callLog_ : &local_; }
	const HistoryRows &shown() const { return callLogEnabled_ ? callLog_ : local_; }
	const HistoryRows &local() const { return local_; }
	const HistoryRows &callLog() const { return callLog_; }
	bool callLogEnabled() const { return callLogEnabled_; }
	bool callLogOlder() const { return callLogEnabled_ && callLogOlder_; }
	int missedCalls() const { return missed_; }

	/* Reads the file (its previous copy when it is no list; a file that
	 * can't be read is never written over, StateFile). */
	void load();
	/* history.json, whose faults the store notices show. */
	StateFile &file() { return file_; }
	/* Asks the core for the newest rows of the service's call log. */
	void refreshCallLog();
	/* The row of an ended call (its calls-model row with the "ended"
	 * event written over it), added at the top, saved, and announced by
	 * callEnded. establishedMs: when the call was first established, ms
	 * since the epoch, 0 when never; declined: the user declined it. */
	void addEnded(const QJsonObject &call, qint64 establishedMs, bool declined);
	void clearMissed();

	/* The lines, for log entries that name their line by address. */
	void setAccounts(const JsonListModel *accounts) { accounts_ = accounts; }
	/* The lines (their accounts as above, and the line each row shows)
	 * and the memos, marks and places that the rows show, once they
	 * exist. */
	void attach(const Lines &lines, Records &records);

	/* Empties this computer's history and, while it is shown, the
	 * service's call log; the missed count goes back to 0. */
	void clear();
	/* The language in force changed: the rows' texts follow it now. */
	void retranslate();
	/* Asks for one more page of older calls, while the log has some. */
	void more();
	/* Removes the row: from the file when it is this computer's, else
	 * from the service's log; it leaves the screen at once. */
	void remove(const QString &id);

signals:
	/* The screens see the other history, or the call log's flags moved. */
	void sourceChanged();
	void missedChanged();
	/* A call with a number ended (never one to the mailbox). */
	void callEnded(const QVariantMap &row);
	/* The call log's rows were replaced. */
	void callLogChanged();

private:
	/* A call that do-not-disturb held back ("call.dnd"): a missed row. */
	void addHeldBack(const QJsonObject &ev);
	void save();
	void countMissed();
	void takeCallLog(const QJsonObject &reply);
	/* Entries that are a list of objects with distinct ids; else a log
	 * line, and the shown history stays. */
	bool wellFormed(const QJsonObject &data);
	void rebuildCallLog(const QJsonObject &data);
	void rebuildCallLog();

	CoreLink &link_;
	const Contacts &contacts_;
	StateFile file_;
	HistoryRows local_;
	HistoryRows callLog_;
	const JsonListModel *accounts_ = nullptr;
	/* The "data" of the last call-log answer, as compact JSON text:
	 * read again only when the rows are remade, it is kept at a
	 * fraction of what its parsed objects weigh. */
	QByteArray callLogText_;
	bool callLogEnabled_ = false;
	bool callLogOlder_ = false;
	/* Entries asked for; grows by a page with each more(). */
	static constexpr int callLogPage = 100;
	int callLogLimit_ = callLogPage;
	int missed_ = 0;
};
