// What the bridge does once the core reports ready: it points the core's
// log into the interface's logs folder, asks each area for the state that
// the screens show, and starts the flow of the chosen way of setting up.
#include "corebridge.h"

#include "areas.h"

void CoreBridge::onCoreReady()
{
	ready_ = true;
	areas_->dialer.setReady(true);
	send("log.file", {{"path", dataDir() + QStringLiteral("/logs/core.log")},
			  {"max_kb", 8192},
			  {"keep", 2}});
	emit readyChanged();
	tellUnusableCaFile();

	send("settings.list", {}, [this](const QJsonObject &r) {
		replaceSettings(r.value("data").toObject().value("settings").toObject());
	});
	areas_->dnd.refresh();
	areas_->keys.refresh();
	areas_->audio.refresh();
	areas_->audio.refreshMic();
	areas_->contacts.refresh();
	areas_->conversations.refreshChat();
	areas_->signIn.refresh();
	areas_->textMessages.refresh();
	areas_->records.refresh();
	areas_->notices.refresh();
	areas_->agents.refresh();
	applyMode();
	areas_->voicemail.refresh();
	emit updateCheckRequested(QStringLiteral("startup"));
}
