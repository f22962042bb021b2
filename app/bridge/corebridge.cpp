// Construction and tear-down of the bridge, the interface settings file
// and the application data directory.
#include "corebridge.h"

#include "areas.h"
#include "screenobjects.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>

namespace {

/* Keys that earlier versions kept in the interface settings file and that
 * now live in the core's settings. */
const char *const legacyKeys[] = {"ringtone", "log/debug", "log/sip_trace",
				  "diag/echo_number", "diag/stun_server",
				  "ui/theme"};

constexpr qint64 defaultLogLimit = 8 * 1024 * 1024;
constexpr qint64 minLogLimit = 1024;

QString settingsPath()
{
	const QString dir = QStandardPaths::writableLocation(
		QStandardPaths::AppConfigLocation);
	QDir().mkpath(dir);
	return dir + QStringLiteral("/sv-ilo.conf");
}

qint64 logLimitFromEnvironment()
{
	if (!qEnvironmentVariableIsSet("SVILO_LOG_MAX"))
		return defaultLogLimit;
	bool ok = false;
	const qint64 v = qEnvironmentVariable("SVILO_LOG_MAX").toLongLong(&ok);
	return ok && v > minLogLimit ? v : minLogLimit;
}

constexpr QFile::Permissions ownerReadWrite =
	QFile::ReadOwner | QFile::WriteOwner;

} // namespace

CoreBridge::CoreBridge(QObject *parent)
	: QObject(parent), link_(*this, settingsPath()),
	  areas_(std::make_unique<Areas>(link_, dataDir()))
{
	connect(&netWatch_, &NetWatch::changed, this,
		&CoreBridge::onNetworkChanged);
	connect(&link_, &Transport::noticed, this, &CoreBridge::notice);
	/* The reason the core didn't start reads in the language in force. */
	connect(this, &CoreBridge::languageChanged, this, &CoreBridge::startProblemChanged);
	connect(&link_, &Transport::settingRefused, this, &CoreBridge::settingsChanged);
	registerHubEvents();
	relayPeople();
	relayMessages();
	relaySetup();
	relayCalls();
	relayDiagnostics();

	legacyDnd_ = prefs_.value("dnd", false).toBool();
	if (!prefs_.value("settings/moved", false).toBool())
		for (const char *key : legacyKeys)
			if (prefs_.contains(key))
				legacyLocal_.insert(key, prefs_.value(key));

	/* The data folders hold numbers, messages and logs: the user's
	 * alone. */
	const QString data = dataDir();
	QDir().mkpath(data);
	QFile::setPermissions(data, ownerReadWrite | QFile::ExeOwner);
	QDir().mkpath(data + QStringLiteral("/logs"));
	QFile::setPermissions(data + QStringLiteral("/logs"),
			      ownerReadWrite | QFile::ExeOwner);

	link_.logFile().open(data + QStringLiteral("/logs/svilo.log"),
			     logLimitFromEnvironment());
	/* Screens under test report through the log, read for the last line
	 * of each kind: every line of theirs is written. */
	link_.logFile().collapseRepeats(!probing());

	const QString ringtone = data + QStringLiteral("/ringtone.wav");
	QFile::remove(ringtone);
	QFile::copy(QStringLiteral(":/assets/ringtone.wav"), ringtone);
	QFile::setPermissions(ringtone, ownerReadWrite);

	areas_->history.load();
}

CoreBridge::~CoreBridge()
{
	stop();
}

QString CoreBridge::dataDir() const
{
	return QStandardPaths::writableLocation(
		QStandardPaths::AppDataLocation);
}

QUrl CoreBridge::homeFolder() const
{
	return QUrl::fromLocalFile(QDir::homePath());
}

QString CoreBridge::appVersion() const
{
	return QStringLiteral(SVILO_APP_VERSION);
}

void CoreBridge::exposeAreas(QQmlContext &context)
{
	setScreenObject(*context.engine(), "Core", this);
	for (const ScreenObject &row : screenObjects(*areas_)) {
		setScreenObject(*context.engine(), row.name, row.object);
		context.setContextProperty(QLatin1String(row.name), row.object);
	}
}
