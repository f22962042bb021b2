// The popup process: its own small application on the X11 platform plugin
// with a theme of its own, the one window, and standard input read as it
// arrives (never blocking the window).
#include "popupmain.h"

#include "apptheme.h"
#include "linebuffer.h"
#include "popupbridge.h"
#include "screenobjects.h"
#include "settingsfile.h"
#include "tintprovider.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int readChunk = 4096;

/* Hands every complete line of standard input to the bridge, and says
 * which were too long to take; the end of the input (the main process
 * closed it, or died) ends the process. */
void readCommands(QSocketNotifier &input, LineBuffer &lines, Bridge &bridge)
{
	char buf[readChunk];
	const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
	if (n <= 0) {
		input.setEnabled(false);
		QCoreApplication::quit();
		return;
	}
	for (const QJsonObject &line : lines.take(QByteArrayView(buf, n)))
		bridge.handle(line);
	if (const int skipped = lines.takeSkipped())
		qWarning("sv-ilo: incoming popup: %d line(s) longer than %lld bytes from the program skipped",
			 skipped, qlonglong(LineBuffer::maxLine));
}

} // namespace

int incomingPopupMain(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "xcb");
	QGuiApplication app(argc, argv);
	app.setApplicationName(QStringLiteral("sv-ilo"));
	app.setDesktopFileName(QStringLiteral("com.sulvan.ilo"));
	QQuickStyle::setStyle(QStringLiteral("Basic"));

	const QString settingsFile = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
				     QStringLiteral("/sv-ilo-popup.conf");
	const SettingsFile settings(settingsFile);
	if (settings.keptAside().err)
		qWarning().noquote() << "sv-ilo:" << SettingsFile::asideText(settingsFile, settings.keptAside());
	AppTheme theme(settingsFile);
	/* The descriptor itself: no buffer of the C library in between. */
	QFile out;
	out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
	/* Before the engine, so that the window never outlives it. */
	Bridge bridge(&theme, &out);
	QQmlApplicationEngine engine;
	prepareEngine(engine);
	setScreenObject(engine, "AppTheme", &theme);
	setScreenObject(engine, "IncomingCall", &bridge);
	/* Qt 6.4 has no loading by module and type name: by resource URL. */
	engine.load(QUrl(QStringLiteral("qrc:/qt/qml/SvIlo/calls/IncomingPopup.qml")));
	if (engine.rootObjects().isEmpty())
		return 1;

	LineBuffer lines;
	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	QObject::connect(&input, &QSocketNotifier::activated, &app,
			 [&] { readCommands(input, lines, bridge); });
	bridge.write({{"ready", true}});
	return app.exec();
}
