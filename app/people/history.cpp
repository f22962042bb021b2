/*
 * Collects ended and held-back calls into a saved local list, and keeps a second list built from
 * the service's call log. Core events feed both: a held-back call becomes a local row, while a
 * change of the log makes refreshCallLog ask again and takeCallLog check the answer before it
 * replaces anything. The last answer is kept as text, so that the log's rows can be remade when
 * contacts change without asking the service. Local rows also go into that build, and the missed
 * count is written to the preferences with each change.
 */
#include "history.h"

#include "calllogrows.h"
#include "contacts.h"
#include "lines.h"
#include "records.h"
#include "numberforms.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

/* The newest rows that the file keeps; older ones live until the next
 * start. */
constexpr qsizetype savedRows = 500;

QString historyPath(const QString &dataDir)
{
	return dataDir + QStringLiteral("/history.json");
}

} // namespace

// The missed count starts from the stored preference. The rows don't: they stay empty until load()
// and refreshCallLog() are called.
History::History(CoreLink &link, const Contacts &contacts, const QString &dataDir)
	: link_(link), contacts_(contacts), file_(historyPath(dataDir)),
	  local_(contacts), callLog_(contacts),
	  missed_(link.pref(QStringLiteral("missed"), 0).toInt())
{
	static const EventRow<History> events[] = {
		{"calllog.changed", [](History &h, const QJsonObject &) { h.refreshCallLog(); }},
		{"call.dnd", [](History &h, const QJsonObject &ev) { h.addHeldBack(ev); }},
	};
	routeEvents(link_, *this, events);
	/* The log's names come from the contacts. */
	connect(&contacts, &Contacts::changed, this, [this] {
		// While the log is off its rows needn't follow the contacts: takeCallLog builds them anew
		// with the answer that turns it on.
		if (callLogEnabled_)
			rebuildCallLog();
	});
	/* The titles of the rows of a renamed number. */
	connect(&contacts, &Contacts::namesChanged, this, [this](const QSet<QString> &keys) {
		local_.touchKeys(keys);
		callLog_.touchKeys(keys);
	});
}

// Both lists are connected, not just the shown one, as the screens may switch between them at any
// answer. setAccounts comes first because the loop connects to accounts_. Call this once: a second
// call would connect every signal again.
void History::attach(const Lines &lines, Records &records)
{
	setAccounts(&lines.model());
	for (HistoryRows *rows : {&local_, &callLog_}) {
		rows->attach(lines, records);
		connect(&records.memos(), &Memos::changed, rows, &HistoryRows::memosChanged);
		connect(&records, &Records::spamChanged, rows, &HistoryRows::spamChanged);
		connect(&records, &Records::placesChanged, rows, &HistoryRows::placesChanged);
		connect(&lines, &Lines::changed, rows, &HistoryRows::linesChanged);
		connect(accounts_, &QAbstractItemModel::rowsInserted, rows, &HistoryRows::linesChanged);
		connect(accounts_, &QAbstractItemModel::rowsRemoved, rows, &HistoryRows::linesChanged);
	}
}

// An incoming call that was never established is either answered elsewhere, declined or missed,
// and only the last adds to the count. The time now is part of the id, so a call id that comes
// back later still gets a row of its own. Times arrive in milliseconds and are stored in seconds:
// established at 1700000000500 gives "started" 1700000000. A call never established starts at its
// end and lasts 0.
void History::addEnded(const QJsonObject &call, qint64 established, bool declinedCall)
{
	const QString id = call.value("call").toString();
	const bool unanswered =
		call.value("dir").toString() == QLatin1String("in") && established == 0;
	const bool elsewhere = unanswered && call.value("elsewhere").toBool();
	const bool declined = unanswered && declinedCall;
	const qint64 now = QDateTime::currentMSecsSinceEpoch();
	const QString peer = call.value("peer").toString();
	const QJsonObject row{
		{"id", QStringLiteral("%1:%2").arg(id).arg(now)},
		{"number", numberforms::numberOf(peer)},
		/* The name the call showed, as the calls named it. */
		{"name", call.contains("display") ? call.value("display").toString()
						  : contacts_.displayFor(peer, call.value("peer_name").toString())},
		{"dir", call.value("dir").toString()},
		{"missed", unanswered && !elsewhere && !declined},
		{"elsewhere", elsewhere},
		{"declined", declined},
		{"answered", established != 0},
		{"started", (established ? established : now) / 1000},
		/* The core's count, on the monotonic clock: the wall clock may
		 * have been set during the call. */
		{"duration", established ? std::max<qint64>(0, call.value("duration").toInteger()) : 0},
		{"account", call.value("account").toString()},
		{"did", call.value("did").toString()},
		{"code", call.value("code").toInt()}};

	local_.upsert(row, true);
	save();
	if (!call.value("voicemail").toBool() && !row.value("number").toString().isEmpty())
		emit callEnded(row.toVariantMap());
	if (row.value("missed").toBool())
		countMissed();
}

// Here "at" is already in seconds, unlike the times in addEnded; without it the present time
// stands in. The row counts as missed at once, and callEnded is not emitted for it.
void History::addHeldBack(const QJsonObject &ev)
{
	const qint64 at = ev.contains("at") ? ev.value("at").toInteger()
					    : QDateTime::currentSecsSinceEpoch();
	const QString peer = ev.value("peer").toString();
	const QString number = numberforms::numberOf(peer);
	local_.upsert({{"id", QStringLiteral("dnd:%1:%2").arg(at).arg(number)},
		       {"number", number},
		       {"name", contacts_.displayFor(peer, ev.value("peer_name").toString())},
		       {"dir", "in"},
		       {"missed", true},
		       {"dnd", true},
		       {"started", at},
		       {"duration", 0},
		       {"account", ev.value("account")}},
		      true);
	save();
	countMissed();
}

void History::countMissed()
{
	++missed_;
	link_.setPref(QStringLiteral("missed"), missed_);
	emit missedChanged();
}

void History::clearMissed()
{
	if (missed_ <= 0)
		return;
	missed_ = 0;
	link_.setPref(QStringLiteral("missed"), 0);
	emit missedChanged();
}

// Text that is no JSON array is refused by the check. Should no content come back, parsing it
// gives an empty array and so no rows.
void History::load()
{
	const QByteArray content = file_.load([](const QByteArray &text) {
		return QJsonDocument::fromJson(text).isArray();
	});
	local_.merge(JsonListModel::rowsOf(QJsonDocument::fromJson(content).array()));
}

void History::save()
{
	// Rows are added at the top, so the first 500 are the newest. The list in memory is not cut.
	QJsonArray rows;
	for (const QJsonObject &row : local_.rows().mid(0, savedRows))
		rows.append(row);
	/* A failure is kept and tried again, and told by the store
	 * notices. */
	(void)file_.save(QJsonDocument(rows).toJson(QJsonDocument::Indented));
}

void History::refreshCallLog()
{
	link_.send("calllog.list", {{"limit", callLogLimit_}},
		   [this](const QJsonObject &r) { takeCallLog(r); });
}

// A malformed answer leaves rows, flags and kept text as they were. A failed one turns the log
// off, so the screens fall back to the local history. The flags are set before the rebuild, which
// reads callLogOlder_, and the signals follow it, so that whoever listens finds the new rows.
void History::takeCallLog(const QJsonObject &reply)
{
	const QJsonObject data = reply.value("data").toObject();
	const bool ok = reply.value("ok").toBool();
	if (ok && !wellFormed(data))
		return;
	const bool wasEnabled = callLogEnabled_;
	callLogText_ = QJsonDocument(data).toJson(QJsonDocument::Compact);
	callLogEnabled_ = ok && data.value("enabled").toBool();
	callLogOlder_ = data.value("older").toBool();
	rebuildCallLog(data);
	if (callLogEnabled_ != wasEnabled)
		link_.log(QStringLiteral("info"), QStringLiteral("call list %1")
			    .arg(callLogEnabled_ ? QStringLiteral("on") : QStringLiteral("off")));
	emit sourceChanged();
	emit callLogChanged();
}

// Missing entries pass as an empty list, but a null or any other value that is no array is a
// fault. Ids must be distinct because rows are found and removed by them: two entries with id "7"
// refuse the whole answer, not just the second.
bool History::wellFormed(const QJsonObject &data)
{
	const QJsonValue entries = data.value("entries");
	QString fault;
	QSet<QString> ids;
	if (!entries.isArray() && !entries.isUndefined())
		fault = QStringLiteral("entries are no list");
	for (const QJsonValue &e : entries.toArray()) {
		const QJsonObject entry = e.toObject();
		if (!e.isObject() || !entry.value("id").isString()) {
			fault = QStringLiteral("an entry without id");
			break;
		}
		const QString id = entry.value("id").toString();
		if (ids.contains(id)) {
			fault = QStringLiteral("entry %1 twice").arg(id);
			break;
		}
		ids.insert(id);
	}
	if (fault.isEmpty())
		return true;
	link_.log(QStringLiteral("warn"),
		  QStringLiteral("call list kept as it was: %1").arg(fault));
	return false;
}

// Names are looked up while the rows are built, so building again from the kept text is enough to
// show changed contacts.
void History::rebuildCallLog()
{
	rebuildCallLog(QJsonDocument::fromJson(callLogText_).object());
}

void History::rebuildCallLog(const QJsonObject &data)
{
	const CallLogRows rows(
		[this](const QString &n) { return contacts_.lookupName(n); },
		[this](const QString &p, const QString &n) { return contacts_.displayFor(p, n); },
		accounts_);
	callLog_.merge(rows.build(data, callLogOlder_, local_.rows()));
}

// The local list is saved empty right away, and the log's rows leave the screen without waiting
// for an answer.
void History::clear()
{
	local_.merge({});
	save();
	clearMissed();
	if (callLogEnabled_) {
		link_.send("calllog.clear");
		callLog_.merge({});
	}
}

// The limit has to grow before refreshCallLog reads it. The whole window is asked for again, not
// just the added page: after 100 entries the next request is for 200.
void History::more()
{
	if (!callLogEnabled_ || !callLogOlder_)
		return;
	callLogLimit_ += callLogPage;
	link_.send("calllog.more");
	refreshCallLog();
}

// The local list is tried first, since its result decides whether the service is asked to delete
// the entry. While the log is on, the id is dropped from its rows in either case.
void History::remove(const QString &id)
{
	const bool localRow = local_.remove(id);
	if (localRow)
		save();
	if (!callLogEnabled_)
		return;
	if (!localRow)
		link_.send("calllog.delete", {{"entry", id}});
	callLog_.remove(id);
}

void History::retranslate()
{
	local_.retranslate();
	callLog_.retranslate();
}
