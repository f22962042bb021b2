// The core's life inside the interface process: its start options, start
// and stop, the hand-over of its events to the interface thread, and the
// network watcher that runs beside it.
#include "corebridge.h"

#include "areas.h"
#include "contactstamps.h"
#include "servicetrust.h"

#include "svilo.h"
#include "svilo_ca_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

namespace {

// Builds the core's options as JSON, starts the core with them and brings its events back to the
// bridge. Defaults come first and environment variables then replace them; start() adds the
// certificate file and passes the text to svilo_start(). Each event enters by eventHandler(), goes
// through events_, and is queued by deliverEvent() for onEvent() on the bridge's own thread. link_
// holds the running state that stop() tests, and startError_ keeps the last failure until a start
// succeeds.
void setFromEnvironment(QJsonObject &options, const char *variable,
			const char *key)
{
	// A variable that is set but empty counts as set, so its empty string replaces the default.
	if (qEnvironmentVariableIsSet(variable))
		options.insert(QLatin1String(key),
			       qEnvironmentVariable(variable));
}

/* Why the core didn't start, as the window tells it, from the error
 * that its start gave. */
QString startProblemText(int err)
{
	switch (err) {
	case EADDRINUSE:
		return CoreBridge::tr("another program uses its network port");
	case EADDRNOTAVAIL:
	case ENODEV:
	case ENXIO:
	case EINVAL:
	case ENETDOWN:
	case ENETUNREACH:
		return CoreBridge::tr("the network address it is set to use isn't available");
	case EACCES:
	case EPERM:
		return CoreBridge::tr("the system doesn't let it use its network port");
	default:
		return CoreBridge::tr("error %1").arg(err);
	}
}

} // namespace

void CoreBridge::setStartError(int err)
{
	// The same error twice in a row emits nothing, so repeated failed starts don't announce an
	// unchanged problem.
	if (err == startError_)
		return;
	startError_ = err;
	emit startProblemChanged();
}

QString CoreBridge::startProblem() const
{
	return startError_ ? startProblemText(startError_) : QString();
}

QString CoreBridge::languageTag() const
{
	// Anything but exactly "en", an empty language included, gives fr-CA.
	return language_ == QLatin1String("en") ? QStringLiteral("en-CA")
						  : QStringLiteral("fr-CA");
}

QJsonObject CoreBridge::startOptions() const
{
	// Port 0 lets the system choose a free port. These defaults must be in place before the
	// inserts below, because insert() replaces the value of a key already there.
	QJsonObject o{
		{"user_agent", QStringLiteral("Sulvan Ilo/%1").arg(appVersion())},
		{"sip_listen", QStringLiteral("0.0.0.0:0")},
		{"data_dir", dataDir() + QStringLiteral("/core")},
		{"log_level", qEnvironmentVariableIsSet("SVILO_LOG_LEVEL")
				      ? qEnvironmentVariable("SVILO_LOG_LEVEL")
				      : QStringLiteral("info")},
		{"stats_interval", 1},
		{"language", languageTag()},
		{"chat_poll_s", 15},
		{"platform_settings",
		 QJsonObject{{"sip.transport", "tcp"},
			     {"media.encryption", "none"},
			     {"ui.hide_sip_addresses", true},
			     {"ui.exit_on_close", false}}},
	};
	setFromEnvironment(o, "SVILO_IAM_URL", "iam_url");
	setFromEnvironment(o, "SVILO_SMS_API_URL", "sms_api_url");
	setFromEnvironment(o, "SVILO_SMS_MMS_URL", "sms_mms_url");
	// The driver decides alone: a source or player set without it is ignored. With a driver set, a
	// missing source or player goes in as an empty string.
	if (qEnvironmentVariableIsSet("SVILO_AUDIO_DRIVER"))
		o.insert("audio",
			 QJsonObject{
				 {"driver", qEnvironmentVariable("SVILO_AUDIO_DRIVER")},
				 {"source", qEnvironmentVariable("SVILO_AUDIO_SOURCE")},
				 {"player", qEnvironmentVariable("SVILO_AUDIO_PLAYER")}});
	setFromEnvironment(o, "SVILO_SIP_LISTEN", "sip_listen");
	setFromEnvironment(o, "SVILO_NET_INTERFACE", "net_interface");
	/* Tests of a SIP server that stopped need no 32 s SIP time-out. */
	if (qEnvironmentVariableIsSet("SVILO_SIP_TIMEOUT_MS"))
		o.insert("sip_timeout_ms", qEnvironmentVariableIntValue("SVILO_SIP_TIMEOUT_MS"));
	return o;
}

bool CoreBridge::start()
{
	QJsonObject options = startOptions();
	const QString data = options.value("data_dir").toString();
	QDir().mkpath(data);
	// Leaves the directory to its owner alone; it has to exist first, hence mkpath() above.
	QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner |
					    QFile::ExeOwner);
	options.insert("ca_file", servicetrust::caFile());

	const QByteArray text =
		QJsonDocument(options).toJson(QJsonDocument::Compact);
	const int err = svilo_start(text.constData(), &CoreBridge::eventHandler,
				    this);
	// On failure the link isn't marked running and the watcher isn't started, so a later stop()
	// returns at once.
	if (err) {
		log(QStringLiteral("error"),
		    QStringLiteral("core start failed: %1").arg(err));
		setStartError(err);
		return false;
	}
	setStartError(0);
	link_.setRunning(true);
	// With an interface named and no watch file, the watcher stays off. A non-empty
	// SVILO_NETWATCH_FILE starts it even then; without a named interface it always starts.
	const bool pinned = !qEnvironmentVariable("SVILO_NET_INTERFACE").isEmpty();
	if (!pinned || !qEnvironmentVariable("SVILO_NETWATCH_FILE").isEmpty())
		netWatch_.start();
	return true;
}

void CoreBridge::tellUnusableCaFile()
{
	const QString path = servicetrust::caFile();
	const int err = servicetrust::check(path);
	if (!err)
		return;
	log(QStringLiteral("warn"),
	    QStringLiteral("CA file %1 not used (%2): the system's authorities alone are trusted")
		    .arg(path, QString::fromLocal8Bit(strerror(err))));
	QString why;
	switch (err) {
	case EFBIG:
		// The shift turns bytes into units of 1,048,576: a limit of 4,194,304 would read as 4.
		why = tr("it is larger than %1 MB").arg(SVILO_CA_FILE_MAX >> 20);
		break;
	case ENOENT:
		why = tr("it doesn't exist");
		break;
	case EISDIR:
	case EINVAL:
		why = tr("it isn't a file");
		break;
	case EBADMSG:
		why = tr("it holds no certificate");
		break;
	default:
		why = tr("it can't be read");
		break;
	}
	emit notice(tr("The certificate file %1 isn't used (%2): only the system's "
		       "certificate authorities are trusted.").arg(path, why));
}

void CoreBridge::stop()
{
	// Makes a second stop, or one after a failed start, do nothing.
	if (!link_.running())
		return;
	// The order matters: the watcher ends before the core it reports to, and the core ends before
	// events_, which its callback feeds.
	netWatch_.stop();
	svilo_stop();
	events_.stop();
	link_.setRunning(false);
	areas_->dialer.setReady(false);
	ready_ = false;
}

void CoreBridge::eventHandler(const char *json, void *arg)
{
	static_cast<CoreBridge *>(arg)->events_.take(json);
}

QJsonObject CoreBridge::readEvent(const QByteArray &text)
{
	// Lists shorter than LongText leave here without stamps.
	QJsonObject ev = EventParser::readJson(text);
	/* Long lists alone are read on the parser's thread. */
	if (text.size() >= EventParser::LongText &&
	    ev.value(QLatin1String("ev")).toString() == QLatin1String("contacts.changed"))
		ContactStamps::stamp(ev);
	return ev;
}

void CoreBridge::deliverEvent(QJsonObject ev, const QByteArray &text, EventParser::Mark mark)
{
	/* The text itself goes along only for the automation's log, which
	 * records events whole: a year's list would otherwise wait in two
	 * copies. */
	QByteArray kept = probing() ? QByteArray(text.constData(), text.size())
				    : QByteArray();
	// The queued call runs on the thread that owns this object, as onEvent() asserts. The lambda
	// owns its data, since the caller's text may be gone by then.
	QMetaObject::invokeMethod(
		this,
		[this, kept = std::move(kept), ev = std::move(ev), mark] {
			/* Of the whole lists waiting here, the newest alone is
			 * read. */
			if (!events_.superseded(mark))
				onEvent(ev, kept);
		},
		Qt::QueuedConnection);
}

void CoreBridge::onNetworkChanged(const QString &reason)
{
	log(QStringLiteral("info"),
	    QStringLiteral("network changed (%1): net.changed").arg(reason));
	send(QStringLiteral("net.changed"));
}
