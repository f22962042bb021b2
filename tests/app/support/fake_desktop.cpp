// The desktop services that the program talks to over the session bus,
// played by the tests: the freedesktop notification service and the
// desktop portal (the colour scheme of its settings, the host registry,
// and GlobalShortcuts with its requests and sessions). Run inside a
// private session bus (dbus-run-session).
//
// Standard input, one command per line:
//   scheme <n>           the "color-scheme" value (0 none, 1 dark, 2 light),
//                        announced with SettingChanged
//   readone off          "ReadOne" fails, so that clients fall back to "Read"
//   click <id>           the user clicks notification <id> (ActionInvoked
//                        "default")
//   action <id> <key>    the user presses a button of notification <id>
//   dismiss <id>         the user dismisses notification <id>
//                        (NotificationClosed, reason 2)
//   notify off           "Notify" fails
//   shortcuts off        the portal has no GlobalShortcuts (calls fail)
//   refuse <step> <n>    the next answer of "session" or "bind" requests
//                        has the response code <n> (1: the user cancelled)
//   describe <id> <text> the desktop describes the trigger it binds for
//                        shortcut <id> so (default: the trigger asked for)
//   press <id>           the user presses global shortcut <id> (Activated)
//   rebind <id> <text>   the user binds shortcut <id> anew in the desktop's
//                        settings (ShortcutsChanged)
// Standard output: "ready" once every name is owned, "done <command>"
// after each command, and one line per call received:
//   notify <id>\t<summary>\t<body>\t<expire ms>
//   detail <id>\t<actions, comma-separated>\t<urgency>\t<category>\t<desktop-entry>
//   closed <id>                    CloseNotification
//   register <app id>              the host registry's Register
//   session <session handle>       CreateSession (answered at once)
//   bind <id>=<trigger>;...        BindShortcuts, in the order asked for
//   close <session handle>         a session's Close
#include "portalshortcut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsIface = QStringLiteral("org.freedesktop.portal.Settings");
const QString shortcutsIface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString notifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notifyIface = QStringLiteral("org.freedesktop.Notifications");

void say(const QString &line)
{
	std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
	std::fflush(stdout);
}

} // namespace

/* Everything at and under the portal's path, answered message by message. */
class FakePortal : public QDBusVirtualObject
{
public:
	uint scheme = 0;
	bool readOneWorks = true;
	bool shortcutsWork = true;
	QHash<QString, uint> refusals;
	QHash<QString, QString> descriptions;
	QString session;

	QString introspect(const QString &) const override { return {}; }

	bool handleMessage(const QDBusMessage &msg, const QDBusConnection &bus) override
	{
		const QString iface = msg.interface();
		const QString member = msg.member();
		if (iface == settingsIface)
			return settings(msg, bus);
		if (iface == QLatin1String("org.freedesktop.host.portal.Registry")) {
			say(QStringLiteral("register ") + msg.arguments().value(0).toString());
			bus.send(msg.createReply());
			return true;
		}
		if (iface == QLatin1String("org.freedesktop.portal.Session") &&
		    member == QLatin1String("Close")) {
			say(QStringLiteral("close ") + msg.path());
			bus.send(msg.createReply());
			return true;
		}
		if (iface == shortcutsIface) {
			if (!shortcutsWork) {
				bus.send(msg.createErrorReply(QDBusError::UnknownMethod,
							      QStringLiteral("no GlobalShortcuts")));
				return true;
			}
			if (member == QLatin1String("CreateSession"))
				return createSession(msg, bus);
			if (member == QLatin1String("BindShortcuts"))
				return bindShortcuts(msg, bus);
		}
		return false;
	}

	static QList<PortalShortcut> described(const QString &id, const QString &text)
	{
		return {PortalShortcut{id, {{QStringLiteral("trigger_description"), text}}}};
	}

private:
	bool settings(const QDBusMessage &msg, const QDBusConnection &bus)
	{
		const bool readOne = msg.member() == QLatin1String("ReadOne");
		if (readOne && !readOneWorks) {
			bus.send(msg.createErrorReply(QDBusError::UnknownMethod,
						      QStringLiteral("no ReadOne")));
			return true;
		}
		if (msg.arguments().value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
		    msg.arguments().value(1).toString() != QLatin1String("color-scheme")) {
			bus.send(msg.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
						      QStringLiteral("no such setting")));
			return true;
		}
		const QDBusVariant value(QVariant::fromValue(scheme));
		bus.send(msg.createReply(readOne ? QVariant::fromValue(value)
						 : QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)))));
		return true;
	}

	/* The caller's unique name as the portal puts it into object paths. */
	static QString senderPart(const QDBusMessage &msg)
	{
		QString sender = msg.service().mid(1);
		return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
	}

	QString requestPath(const QDBusMessage &msg, const QVariantMap &options) const
	{
		return portalPath + QStringLiteral("/request/") + senderPart(msg) + QLatin1Char('/') +
		       options.value(QStringLiteral("handle_token")).toString();
	}

	/* The answer of a request comes as a signal after the call's reply. */
	void respond(const QDBusConnection &bus, const QString &path, const QString &step,
		     const QVariantMap &results)
	{
		const uint code = refusals.take(step);
		QTimer::singleShot(0, [bus, path, code, results] {
			QDBusMessage sig = QDBusMessage::createSignal(
				path, QStringLiteral("org.freedesktop.portal.Request"),
				QStringLiteral("Response"));
			sig << code << (code == 0 ? results : QVariantMap());
			QDBusConnection(bus).send(sig);
		});
	}

	bool createSession(const QDBusMessage &msg, const QDBusConnection &bus)
	{
		const QVariantMap options = qdbus_cast<QVariantMap>(msg.arguments().value(0));
		const QString request = requestPath(msg, options);
		session = portalPath + QStringLiteral("/session/") + senderPart(msg) + QLatin1Char('/') +
			  options.value(QStringLiteral("session_handle_token")).toString();
		say(QStringLiteral("session ") + session);
		bus.send(msg.createReply(QVariant::fromValue(QDBusObjectPath(request))));
		respond(bus, request, QStringLiteral("session"),
			{{QStringLiteral("session_handle"), session}});
		return true;
	}

	bool bindShortcuts(const QDBusMessage &msg, const QDBusConnection &bus)
	{
		const auto asked = qdbus_cast<QList<PortalShortcut>>(msg.arguments().value(1));
		const QVariantMap options = qdbus_cast<QVariantMap>(msg.arguments().value(3));
		QStringList said;
		QList<PortalShortcut> bound;
		for (const PortalShortcut &s : asked) {
			const QString trigger = s.options.value(QStringLiteral("preferred_trigger")).toString();
			said << s.id + QLatin1Char('=') + trigger;
			bound << described(s.id, descriptions.value(s.id, trigger)).constFirst();
		}
		say(QStringLiteral("bind ") + said.join(QLatin1Char(';')));
		const QString request = requestPath(msg, options);
		bus.send(msg.createReply(QVariant::fromValue(QDBusObjectPath(request))));
		respond(bus, request, QStringLiteral("bind"),
			{{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
		return true;
	}
};

class FakeNotifications : public QObject, protected QDBusContext
{
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
	bool works = true;

public slots:
	uint Notify(const QString &, uint, const QString &, const QString &summary,
		    const QString &body, const QStringList &actions,
		    const QVariantMap &hints, int expire)
	{
		if (!works) {
			sendErrorReply(QDBusError::ServiceUnknown, QStringLiteral("no notifications"));
			return 0;
		}
		const uint id = ++last_;
		say(QStringLiteral("notify %1\t%2\t%3\t%4").arg(id).arg(summary, body).arg(expire));
		say(QStringLiteral("detail %1\t%2\t%3\t%4\t%5")
			    .arg(id)
			    .arg(actions.join(QLatin1Char(',')))
			    .arg(hints.value(QStringLiteral("urgency")).toInt())
			    .arg(hints.value(QStringLiteral("category")).toString(),
				 hints.value(QStringLiteral("desktop-entry")).toString()));
		return id;
	}
	void CloseNotification(uint id)
	{
		say(QStringLiteral("closed %1").arg(id));
		closed(id, 3);
	}
	QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

public:
	void closed(uint id, uint reason)
	{
		QDBusMessage sig = QDBusMessage::createSignal(notifyPath, notifyIface,
							      QStringLiteral("NotificationClosed"));
		sig << id << reason;
		QDBusConnection::sessionBus().send(sig);
	}

private:
	uint last_ = 0;
};

namespace {

void signal(const QString &path, const QString &iface, const QString &name,
	    const QVariantList &args)
{
	QDBusMessage sig = QDBusMessage::createSignal(path, iface, name);
	sig.setArguments(args);
	QDBusConnection::sessionBus().send(sig);
}

/* One command of standard input; the words after the first, and the rest
 * of the line after the second. */
void run(const QString &line, FakePortal &portal, FakeNotifications &notifications)
{
	const QStringList w = line.split(QLatin1Char(' '));
	const QString rest = line.section(QLatin1Char(' '), 2);
	const QString cmd = w.value(0);
	if (cmd == QLatin1String("scheme")) {
		portal.scheme = w.value(1).toUInt();
		signal(portalPath, settingsIface, QStringLiteral("SettingChanged"),
		       {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
			QVariant::fromValue(QDBusVariant(QVariant::fromValue(portal.scheme)))});
	} else if (line == QLatin1String("readone off")) {
		portal.readOneWorks = false;
	} else if (line == QLatin1String("notify off")) {
		notifications.works = false;
	} else if (line == QLatin1String("shortcuts off")) {
		portal.shortcutsWork = false;
	} else if (cmd == QLatin1String("click") || cmd == QLatin1String("action")) {
		const QString key = cmd == QLatin1String("click") ? QStringLiteral("default") : rest;
		signal(notifyPath, notifyIface, QStringLiteral("ActionInvoked"),
		       {w.value(1).toUInt(), key});
	} else if (cmd == QLatin1String("dismiss")) {
		notifications.closed(w.value(1).toUInt(), 2);
	} else if (cmd == QLatin1String("refuse")) {
		portal.refusals.insert(w.value(1), w.value(2).toUInt());
	} else if (cmd == QLatin1String("describe")) {
		portal.descriptions.insert(w.value(1), rest);
	} else if (cmd == QLatin1String("press")) {
		signal(portalPath, shortcutsIface, QStringLiteral("Activated"),
		       {QVariant::fromValue(QDBusObjectPath(portal.session)), w.value(1),
			QVariant::fromValue(qulonglong(0)), QVariantMap()});
	} else if (cmd == QLatin1String("rebind")) {
		signal(portalPath, shortcutsIface, QStringLiteral("ShortcutsChanged"),
		       {QVariant::fromValue(QDBusObjectPath(portal.session)),
			QVariant::fromValue(FakePortal::described(w.value(1), rest))});
	}
}

} // namespace

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	registerPortalShortcutTypes();
	QDBusConnection bus = QDBusConnection::sessionBus();
	FakePortal portal;
	FakeNotifications notifications;
	if (!bus.registerVirtualObject(portalPath, &portal, QDBusConnection::SubPath) ||
	    !bus.registerObject(notifyPath, &notifications, QDBusConnection::ExportAllSlots) ||
	    !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) ||
	    !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
		std::fputs("fake_desktop: no session bus\n", stderr);
		return 1;
	}

	QByteArray pending;
	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
		char buf[256];
		const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
		if (n <= 0) {
			QCoreApplication::quit();
			return;
		}
		pending.append(buf, int(n));
		for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
			const QString line = QString::fromUtf8(pending.left(end));
			pending.remove(0, end + 1);
			if (line.isEmpty())
				continue;
			run(line, portal, notifications);
			say(QStringLiteral("done ") + line);
		}
	});
	say(QStringLiteral("ready"));
	return app.exec();
}

#include "fake_desktop.moc"
