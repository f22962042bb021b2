// The call history: the one kept on this computer and the service's call
// log, of which the screens see one.
#include "corebridge.h"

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

} // namespace

void CoreBridge::addHistory(const QJsonObject &call)
{
	const QString id = call.value("call").toString();
	const qint64 established = establishedTimes_.value(id, 0);
	const bool unanswered =
		call.value("dir").toString() == QLatin1String("in") && established == 0;
	const bool elsewhere = unanswered && call.value("elsewhere").toBool();
	const bool declined = unanswered && declinedCalls_.contains(id);
	const qint64 now = QDateTime::currentMSecsSinceEpoch();
	const QString peer = call.value("peer").toString();
	const QJsonObject row{
		{"id", QStringLiteral("%1:%2").arg(id).arg(now)},
		{"number", numberOf(peer)},
		{"name", displayFor(peer, call.value("peer_name").toString())},
		{"dir", call.value("dir").toString()},
		{"missed", unanswered && !elsewhere && !declined},
		{"elsewhere", elsewhere},
		{"declined", declined},
		{"started", (established ? established : now) / 1000},
		{"duration", established ? (now - established) / 1000 : 0},
		{"account", call.value("account").toString()},
		{"did", call.value("did").toString()}};

	localHistory_.upsert(row, true);
	saveHistory();
	if (!call.value("voicemail").toBool() && !row.value("number").toString().isEmpty())
		emit callEnded(row.toVariantMap());
	if (row.value("missed").toBool())
		countMissedCall();
}

void CoreBridge::countMissedCall()
{
	++missedCalls_;
	setPref(QStringLiteral("missed"), missedCalls_);
	emit missedCallsChanged();
}

JsonListModel *CoreBridge::history()
{
	return callLogEnabled_ ? &callLog_ : &localHistory_;
}

void CoreBridge::loadHistory()
{
	const QString path = historyPath(dataDir());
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
			log(QStringLiteral("warn"),
			    QStringLiteral("history unreadable (%1), kept as %2")
				    .arg(error.error == QJsonParseError::NoError
						 ? QStringLiteral("not a list")
						 : error.errorString(),
					 aside));
		}
	}
	localHistory_.reset(JsonListModel::rowsOf(rows));
}

void CoreBridge::saveHistory()
{
	QJsonArray rows;
	for (const QJsonObject &row : localHistory_.rows().mid(0, savedRows))
		rows.append(row);
	/* Written aside and renamed, so that a crash never leaves half a
	 * history behind; the numbers and names called are the owner's
	 * business alone, from the first byte on. */
	QSaveFile file(historyPath(dataDir()));
	if (!file.open(QIODevice::WriteOnly) ||
	    !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
	    file.write(QJsonDocument(rows).toJson(QJsonDocument::Indented)) < 0 ||
	    !file.commit())
		log(QStringLiteral("warn"),
		    QStringLiteral("history not saved: %1").arg(file.errorString()));
}

void CoreBridge::refreshCallLog()
{
	send("calllog.list", {{"limit", callLogWindow_}},
	     [this](const QJsonObject &r) {
		     const QJsonObject data = r.value("data").toObject();
		     callLog_.reset(JsonListModel::rowsOf(data.value("entries")));
		     const bool enabled = data.value("enabled").toBool();
		     if (enabled != callLogEnabled_) {
			     callLogEnabled_ = enabled;
			     emit historySourceChanged();
		     }
		     /* The memo answers (the clip of a row, the numbers worth
		      * saving) read the call log. */
		     emit memoChanged();
	     });
}
