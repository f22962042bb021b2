// Activation with the service: choosing it, starting the core's
// provisioning with a description of this computer, the user's own
// provisioning actions, and the text of the current problem.
#include "corebridge.h"

#include <QHostInfo>
#include <QSysInfo>

namespace {

// The version is passed in because this free function has no bridge to ask.
QJsonObject deviceDescription(const QString &appVersion)
{
	// USERNAME stands in only where USER isn't set at all; an empty USER is sent empty.
	const QString user = qEnvironmentVariableIsSet("USER")
				     ? qEnvironmentVariable("USER")
				     : qEnvironmentVariable("USERNAME");
	return {{"hostname", QHostInfo::localHostName()},
		{"os", QSysInfo::productType() + QLatin1Char('/') +
			       QSysInfo::productVersion()},
		{"os_user", user},
		{"app_version", appVersion},
		{"platform", QSysInfo::kernelType()}};
}

} // namespace

// The mode is stored and announced before the core is asked to start, so a refused start still
// leaves "managed" chosen, with the problem to show.
void CoreBridge::chooseManaged()
{
	mode_ = QStringLiteral("managed");
	setPref("mode", mode_);
	emit modeChanged();
	startProvisioning();
}

void CoreBridge::startProvisioning()
{
	// The reply is used only when it refuses: any error then becomes "bad_url", and provNotice()
	// gives its text.
	send("prov.start",
	     {{"url", provUrl_}, {"device", deviceDescription(appVersion())}},
	     [this](const QJsonObject &r) {
		     if (r.value("ok").toBool())
			     return;
		     provProblem_ = QStringLiteral("bad_url");
		     emit provChanged();
	     });
}

void CoreBridge::enrollToken(const QString &token)
{
	// Blanks and line ends around a pasted key are cut off; an empty key is still sent.
	send("prov.enroll", {{"token", token.trimmed()}});
}

void CoreBridge::resetProvisioning()
{
	send("prov.reset");
}

// The map is changed in place, so its other entries keep their values. The old error is cleared at
// once, and "syncing" goes back to false here only when the command is refused; an accepted one
// leaves it true.
void CoreBridge::syncProvisioning()
{
	syncState_.insert("syncing", true);
	syncState_.insert("error", QString());
	emit syncStateChanged();
	send("prov.sync", {}, [this](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		syncState_.insert("syncing", false);
		syncState_.insert("error", r.value("error").toString());
		emit syncStateChanged();
	});
}

// The text is made at each call, so it follows the translation in use at that time. No problem, or
// a word not listed here, gives an empty text.
QString CoreBridge::provNotice() const
{
	if (provProblem_ == QLatin1String("replaced"))
		return tr("This phone was replaced by another computer. Activate it again to use it here.");
	if (provProblem_ == QLatin1String("revoked"))
		return tr("This phone was deactivated by the administrator.");
	if (provProblem_ == QLatin1String("bad_token"))
		return tr("This activation key is invalid, expired or already used.");
	if (provProblem_ == QLatin1String("unreachable"))
		return tr("Activation server unreachable, retrying shortly.");
	if (provProblem_ == QLatin1String("bad_url"))
		return tr("Invalid activation server address.");
	return {};
}
