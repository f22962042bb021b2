// What the bridge does once the core reports ready: it points the core's
// log into the interface's logs folder, asks for all the state that
// the screens show, and starts the flow of the chosen mode.
#include "corebridge.h"

#include "areas.h"

#include <QJsonArray>

namespace {

QJsonObject dataOf(const QJsonObject &reply)
{
	return reply.value("data").toObject();
}

} // namespace

void CoreBridge::applyMode()
{
	if (mode_ == QLatin1String("managed"))
		startProvisioning();
	else if (mode_ == QLatin1String("manual"))
		addManualAccount();
}

void CoreBridge::onCoreReady()
{
	ready_ = true;
	send("log.file", {{"path", dataDir() + QStringLiteral("/logs/core.log")},
			  {"max_kb", 8192},
			  {"keep", 2}});
	emit readyChanged();

	send("settings.list", {}, [this](const QJsonObject &r) {
		replaceSettings(dataOf(r).value("settings").toObject());
	});
	areas_->dnd.refresh();
	send("keys.get", {},
	     [this](const QJsonObject &r) { lineKeys_.take(dataOf(r)); });
	audio_.refresh();
	send("audio.mic", {}, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			return;
		mic_ = dataOf(r).toVariantMap();
		emit micChanged();
	});
	areas_->contacts.refresh();
	refreshChat();
	send("iam.state", {},
	     [this](const QJsonObject &r) { onIamState(dataOf(r)); });
	refreshSms();
	areas_->records.refresh();
	send("notices.list", {}, [this](const QJsonObject &r) {
		const QJsonObject d = dataOf(r);
		notices_ = d.value("notices").toArray().toVariantList();
		noticesUnread_ = d.value("unread").toInt();
		emit noticesChanged();
	});
	agents_.refresh();
	applyMode();
	areas_->voicemail.refresh();
	emit updateCheckRequested(QStringLiteral("startup"));
}
