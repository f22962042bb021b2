// Activation with the service: starting the core's provisioning and
// following its state.
#include "corebridge.h"

#include <QHostInfo>
#include <QSysInfo>

namespace {

QJsonObject deviceDescription(const QString &appVersion)
{
	const QString user = qEnvironmentVariableIsSet("USER")
				     ? qEnvironmentVariable("USER")
				     : qEnvironmentVariable("USERNAME");
	return {{"hostname", QHostInfo::localHostName()},
		{"os", QSysInfo::productType() + QLatin1Char('/') +
			       QSysInfo::productVersion()},
		{"os_user", user},
		{"app_version", appVersion},
		{"platform", "macos"}};
}

} // namespace

void CoreBridge::startProvisioning()
{
	send("prov.start",
	     {{"url", provUrl_}, {"device", deviceDescription(appVersion())}},
	     [this](const QJsonObject &r) {
		     if (r.value("ok").toBool())
			     return;
		     provNotice_ = tr("Invalid activation server address.");
		     emit provChanged();
	     });
}

void CoreBridge::onProv(const QString &name, const QJsonObject &ev)
{
	if (name == QLatin1String("prov.state")) {
		provState_ = ev.value("state").toString();
		if (ev.contains("device_id"))
			deviceId_ = ev.value("device_id").toString();
		if (provState_ == QLatin1String("active"))
			provNotice_.clear();
	}
	emit provChanged();
}
