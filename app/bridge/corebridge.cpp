// Construction and tear-down of the bridge, the interface settings file
// and the application data directory.
#include "corebridge.h"

#include "areas.h"

#include <QDir>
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
	: QObject(parent),
	  link_(*this, settingsPath()),
	  areas_(std::make_unique<Areas>(link_, dataDir())),
	  calls_("call",
		 {"call", "account", "state", "dir", "peer", "peer_name",
		  "display", "number", "on_hold", "remote_hold", "conference",
		  "muted", "established_at", "reason", "code", "display_name",
		  "display_number", "voicemail"}),
	  accounts_("id", {"id", "aor", "state", "reason", "managed", "label",
			   "display_name", "line"}),
	  conversations_("id", {"id", "kind", "peer", "name", "last_body",
				"last_at", "last_mine", "last_pending",
				"unread", "as", "as_ext"}),
	  chatMessages_("id", {"id", "seq", "from", "body", "mine", "pending",
			       "deleted", "edited", "created_at", "seen",
			       "attachments", "failed"}),
	  smsFound_("id", {"id", "conversation", "name", "snippet",
			   "created_at", "out", "as"})
{
	connect(&calls_, &QAbstractItemModel::rowsInserted, this,
		&CoreBridge::callElsewhereChanged);
	connect(&calls_, &QAbstractItemModel::rowsRemoved, this,
		&CoreBridge::callElsewhereChanged);
	connect(&calls_, &QAbstractItemModel::dataChanged, this,
		&CoreBridge::callElsewhereChanged);
	connect(&netWatch_, &NetWatch::changed, this,
		&CoreBridge::onNetworkChanged);
	connect(&link_, &Transport::noticed, this, &CoreBridge::notice);
	connect(&areas_->dnd, &DoNotDisturb::changed, this, [this] {
		updateRinging();
		emit dndChanged();
	});
	registerHubEvents();
	registerCallEvents();
	relayPeople();
	registerMessageEvents();
	registerProvisioningEvents();

	provUrl_ = qEnvironmentVariableIsSet("SV_PROV_URL")
			   ? qEnvironmentVariable("SV_PROV_URL")
			   : prefs_.value("prov/url", QStringLiteral(
							      SVILO_PROV_URL))
				     .toString();
	mode_ = prefs_.value("mode").toString();
	legacyDnd_ = prefs_.value("dnd", false).toBool();
	ringtoneEnabled_ = prefs_.value("cache/audio.ring", true).toBool();
	if (!prefs_.value("settings/moved", false).toBool()) {
		for (const char *key : legacyKeys)
			if (prefs_.contains(key))
				legacyLocal_.insert(key, prefs_.value(key));
		if (legacyLocal_.contains("ringtone"))
			ringtoneEnabled_ = legacyLocal_.value("ringtone").toBool();
	}

	const QString data = dataDir();
	QDir().mkpath(data);
	QDir().mkpath(data + QStringLiteral("/logs"));
	QFile::setPermissions(data + QStringLiteral("/logs"),
			      ownerReadWrite | QFile::ExeOwner);

	link_.logFile().open(data + QStringLiteral("/logs/svilo.log"),
			     logLimitFromEnvironment());

	ringtonePath_ = data + QStringLiteral("/ringtone.wav");
	QFile::remove(ringtonePath_);
	QFile::copy(QStringLiteral(":/assets/ringtone.wav"), ringtonePath_);
	QFile::setPermissions(ringtonePath_, ownerReadWrite);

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

QString CoreBridge::appVersion() const
{
	return QStringLiteral(SVILO_APP_VERSION);
}
