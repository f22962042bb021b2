#include "history.h"

#include "contacts.h"
#include "notbuilt.h"
#include "numberforms.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

/* The newest rows that the file keeps; older ones live until the next
 * start. */
constexpr qsizetype savedRows = 500;

QString historyPath(const QString &dataDir)
{
	return dataDir + QStringLiteral("/history.json");
}

const QList<QString> historyRoles = {
	"id", "number", "name", "dir", "missed", "started", "duration",
	"account", "dnd", "elsewhere", "outcome", "queue", "clipLabels",
	"pending"};

} // namespace

History::History(CoreLink &link, const Contacts &contacts, const QString &dataDir)
	: link_(link), contacts_(contacts), dataDir_(dataDir),
	  local_("id", historyRoles), callLog_("id", historyRoles),
	  missed_(link.pref(QStringLiteral("missed"), 0).toInt())
{
	static const EventRow<History> events[] = {
		{"calllog.changed", [](History &h, const QJsonObject &) { h.refreshCallLog(); }},
		{"call.dnd", [](History &h, const QJsonObject &ev) { h.addHeldBack(ev); }},
	};
	routeEvents(link_, *this, events);
}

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
		{"name", contacts_.displayFor(peer, call.value("peer_name").toString())},
		{"dir", call.value("dir").toString()},
		{"missed", unanswered && !elsewhere && !declined},
		{"elsewhere", elsewhere},
		{"declined", declined},
		{"started", (established ? established : now) / 1000},
		{"duration", established ? (now - established) / 1000 : 0},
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

void History::load()
{
	const QString path = historyPath(dataDir_);
	QFile file(path);
	QJsonArray rows;
	if (file.open(QIODevice::ReadOnly)) {
		QJsonParseError error;
		const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
		file.close();
		if (doc.isArray()) {
			rows = doc.array();
		} else {
			/* Kept aside, so that the next save doesn't destroy what
			 * may still be read by hand. */
			const QString aside = path + QStringLiteral(".bad");
			QFile::remove(aside);
			QFile::rename(path, aside);
			link_.log(QStringLiteral("warn"),
			    QStringLiteral("history unreadable (%1), kept as %2")
				    .arg(error.error == QJsonParseError::NoError
						 ? QStringLiteral("not a list")
						 : error.errorString(),
					 aside));
		}
	}
	local_.reset(JsonListModel::rowsOf(rows));
}

void History::save()
{
	QJsonArray rows;
	for (const QJsonObject &row : local_.rows().mid(0, savedRows))
		rows.append(row);
	/* Written aside and renamed, so that a crash never leaves half a
	 * history behind; the numbers and names called are the owner's
	 * business alone, from the first byte on. */
	QSaveFile file(historyPath(dataDir_));
	if (!file.open(QIODevice::WriteOnly) ||
	    !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
	    file.write(QJsonDocument(rows).toJson(QJsonDocument::Indented)) < 0 ||
	    !file.commit())
		link_.log(QStringLiteral("warn"),
		    QStringLiteral("history not saved: %1").arg(file.errorString()));
}

void History::refreshCallLog()
{
	link_.send("calllog.list", {{"limit", callLogWindow_}},
	     [this](const QJsonObject &r) {
		     const QJsonObject data = r.value("data").toObject();
		     callLog_.reset(JsonListModel::rowsOf(data.value("entries")));
		     const bool enabled = data.value("enabled").toBool();
		     if (enabled != callLogEnabled_) {
			     callLogEnabled_ = enabled;
			     emit sourceChanged();
		     }
		     emit callLogChanged();
	     });
}

void History::clear()
{
	NotBuilt::answer(link_, "clearHistory");
}

void History::more()
{
	NotBuilt::answer(link_, "callLogMore");
}

void History::remove(const QString &)
{
	NotBuilt::answer(link_, "deleteHistory");
}
