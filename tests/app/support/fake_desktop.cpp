// The desktop services that the program talks to over the session bus,
// played by the tests: the freedesktop notification service and the
// desktop portal's settings (the colour scheme). Run inside a private
// session bus (dbus-run-session).
//
// Standard input, one command per line:
//   scheme <n>      the "color-scheme" value (0 none, 1 dark, 2 light),
//                   announced with SettingChanged
//   readone off     "ReadOne" fails, so that clients fall back to "Read"
//   click <id>      the user clicks notification <id> (ActionInvoked)
// Standard output: "ready" once both names are owned, then one line per
// notification: "notify <id>\t<summary>\t<body>\t<expire ms>".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsIface = QStringLiteral("org.freedesktop.portal.Settings");
const QString notifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notifyIface = QStringLiteral("org.freedesktop.Notifications");

void say(const QString &line)
{
	std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
	std::fflush(stdout);
}

} // namespace

class FakeSettings : public QObject, protected QDBusContext
{
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
	uint scheme = 0;
	bool readOneWorks = true;

public slots:
	QDBusVariant ReadOne(const QString &ns, const QString &key)
	{
		if (!readOneWorks) {
			sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne"));
			return {};
		}
		return value(ns, key);
	}
	QDBusVariant Read(const QString &ns, const QString &key)
	{
		return QDBusVariant(QVariant::fromValue(value(ns, key)));
	}

private:
	QDBusVariant value(const QString &ns, const QString &key)
	{
		if (ns != QLatin1String("org.freedesktop.appearance") ||
		    key != QLatin1String("color-scheme"))
			sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
				       QStringLiteral("no such setting"));
		return QDBusVariant(QVariant::fromValue(scheme));
	}
};

class FakeNotifications : public QObject
{
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
	uint Notify(const QString &app, uint replaces, const QString &icon,
		    const QString &summary, const QString &body,
		    const QStringList &actions, const QVariantMap &hints,
		    int expire)
	{
		const uint id = ++last_;
		say(QStringLiteral("notify %1\t%2\t%3\t%4")
			    .arg(id)
			    .arg(summary, body)
			    .arg(expire));
		return id;
	}
	QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
	uint last_ = 0;
};

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	QDBusConnection bus = QDBusConnection::sessionBus();
	FakeSettings settings;
	FakeNotifications notifications;
	if (!bus.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots) ||
	    !bus.registerObject(notifyPath, &notifications, QDBusConnection::ExportAllSlots) ||
	    !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) ||
	    !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
		std::fputs("fake_desktop: no session bus\n", stderr);
		return 1;
	}

	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
		char buf[256];
		const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
		if (n <= 0) {
			QCoreApplication::quit();
			return;
		}
		const QStringList lines =
			QString::fromUtf8(buf, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
		for (const QString &line : lines) {
			const QStringList w = line.split(QLatin1Char(' '));
			if (w.value(0) == QLatin1String("scheme")) {
				settings.scheme = w.value(1).toUInt();
				QDBusMessage sig = QDBusMessage::createSignal(
					portalPath, settingsIface, QStringLiteral("SettingChanged"));
				sig << QStringLiteral("org.freedesktop.appearance")
				    << QStringLiteral("color-scheme")
				    << QVariant::fromValue(QDBusVariant(QVariant::fromValue(settings.scheme)));
				bus.send(sig);
			} else if (line == QLatin1String("readone off")) {
				settings.readOneWorks = false;
			} else if (w.value(0) == QLatin1String("click")) {
				QDBusMessage sig = QDBusMessage::createSignal(
					notifyPath, notifyIface, QStringLiteral("ActionInvoked"));
				sig << w.value(1).toUInt() << QStringLiteral("default");
				bus.send(sig);
			}
			say(QStringLiteral("done ") + line);
		}
	});
	say(QStringLiteral("ready"));
	return app.exec();
}

#include "fake_desktop.moc"
