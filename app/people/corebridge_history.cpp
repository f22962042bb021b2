// The call history: the one kept on this computer and the service's call
// log, of which the screens see one.
#include "corebridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

QString historyPath(const QString &dataDir)
{
	return dataDir + QStringLiteral("/history.json");
}

} // namespace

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
	for (const QJsonObject &row : localHistory_.rows())
		rows.append(row);
	/* Written aside and renamed, so that a crash never leaves half a
	 * history behind. */
	QSaveFile file(historyPath(dataDir()));
	if (!file.open(QIODevice::WriteOnly) ||
	    file.write(QJsonDocument(rows).toJson(QJsonDocument::Compact)) < 0 ||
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
	     });
}
