// The program's entry: one instance per user and configuration folder,
// the bridge, the appearance and the screens built in a fixed order, the
// tray and start at login around them, then the core and the event loop.
// A start with "--incoming-popup" runs the incoming-call popup process
// instead. Exit codes: 0 after handing the request to a running instance or after
// "Quit"; 1 when the main screen can't be created; 2 when the core can't
// start.
#include "apptheme.h"
#include "autostart.h"
#include "callalerts.h"
#include "corebridge.h"
#include "corebridgelink.h"
#include "headsets.h"
#include "heaptrim.h"
#include "incomingpopup.h"
#include "instancechannel.h"
#include "maskedpasswordfield.h"
#include "notifier.h"
#include "popupmain.h"
#include "programhooks.h"
#include "scenerenderer.h"
#include "screenobjects.h"
#include "shutdownsignals.h"
#include "settingsfile.h"
#include "tintprovider.h"
#include "trayicon.h"
#include "traymenu.h"
#include "updaterconfig.h"
#include "windowraise.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(SvIloPlugin)

namespace {

constexpr int firstFrameWaitMs = 1000;
/* A core that could not start is tried again after 2 s, then twice as
 * late each time, at most once a minute. */
constexpr int coreRetryFirstMs = 2000;
constexpr int coreRetryMaxMs = 60000;

struct Options {
	bool minimized = false;
	bool diagnostics = false;
	bool updated = false;
	bool manualSetup = false;
	QString uri;
};

bool isPopupStart(int argc, char *argv[])
{
	for (int i = 1; i < argc; ++i)
		if (qstrcmp(argv[i], "--incoming-popup") == 0)
			return true;
	return false;
}

Options parseCommandLine(const QApplication &app)
{
	QCommandLineParser parser;
	parser.addHelpOption();
	parser.addVersionOption();
	const QCommandLineOption minimized(QStringLiteral("minimized"),
					   QStringLiteral("Start hidden in the tray"));
	const QCommandLineOption diagnostics(QStringLiteral("diagnostics"),
					     QStringLiteral("Open the Diagnostics page"));
	const QCommandLineOption updated(QStringLiteral("updated"),
					 QStringLiteral("Started by the updater"));
	QCommandLineOption manualSetup(QStringLiteral("manual-setup"),
				       QStringLiteral("Offer manual SIP setup (development)."));
	manualSetup.setFlags(QCommandLineOption::HiddenFromHelp);
	parser.addOptions({minimized, diagnostics, updated, manualSetup});
	parser.addPositionalArgument(QStringLiteral("uri"),
				     QStringLiteral("Number or sip:/tel: address to call"));
	parser.process(app);
	const QStringList positional = parser.positionalArguments();
	return {parser.isSet(minimized), parser.isSet(diagnostics),
		parser.isSet(updated), parser.isSet(manualSetup),
		positional.isEmpty() ? QString() : positional.constFirst()};
}

/* Hands the start's request to a running program of this user: true
 * when one took it. Another user's program at the socket is told
 * nothing; the start says so and goes on as the running program. */
bool offerToRunningInstance(const QString &socketPath, const Options &options)
{
	uint peer = 0;
	switch (handToRunningInstance(socketPath, handOverLine(options.diagnostics, options.uri),
				      &peer)) {
	case HandOver::Accepted:
		return true;
	case HandOver::Untrusted:
		qWarning().noquote() << "sv-ilo: the program's socket" << socketPath
				     << "is held by user" << peer << "- nothing was handed over;"
				     << "starting as the running program";
		return false;
	case HandOver::Nobody:
		break;
	}
	return false;
}

/* The updater follows the bridge: its checks, the calls, the nightly
 * install setting; its quit and log lines go to the program. */
void connectUpdater(Updater &updater, CoreBridge &core)
{
	QObject::connect(&core, &CoreBridge::updateCheckRequested, &updater,
			 [&updater](const QString &reason) { updater.check(reason); });
	QObject::connect(&core, &CoreBridge::inCallChanged, &updater, &Updater::setInCall);
	QObject::connect(&updater, &Updater::quitRequested, qApp, &QCoreApplication::quit,
			 Qt::QueuedConnection);
	QObject::connect(&updater, &Updater::log, &core, [&core](const QString &line) {
		core.log(QStringLiteral("info"), line);
		core.probe(QStringLiteral("update"), {{QStringLiteral("log"), line}});
	});
	const auto applyAutoInstall = [&updater, &core] {
		updater.setAutoInstall(
			core.setting(QStringLiteral("update.auto_install"), true).toBool());
	};
	core.watchSettings({QStringLiteral("update.auto_install")}, &updater, applyAutoInstall);
	applyAutoInstall();
}

void setIdentity(QApplication &app)
{
	app.setApplicationName(QStringLiteral("sv-ilo"));
	app.setApplicationDisplayName(QStringLiteral("Sulvan Ilo"));
	app.setApplicationVersion(QStringLiteral(SVILO_APP_VERSION));
	app.setDesktopFileName(QStringLiteral("com.sulvan.ilo"));
	app.setWindowIcon(QIcon(QStringLiteral(":/qt/qml/SvIlo/assets/app-icon.svg")));
	app.setQuitOnLastWindowClosed(false);
}

QString settingsFilePath()
{
	const QString dir = QStandardPaths::writableLocation(
		QStandardPaths::AppConfigLocation);
	QDir().mkpath(dir);
	return dir + QStringLiteral("/sv-ilo.conf");
}

/* The tray: built always, shown only where the desktop has one. Messages
 * go to the desktop's notification service, else to the tray's balloon. */
struct Tray {
	std::unique_ptr<TrayIcon> icon;
	std::unique_ptr<DesktopNotifier> notifier;
	std::unique_ptr<TrayMenu> menu;
};

Tray buildTray(CoreBridge &core, AppTheme &theme, QQuickWindow *window)
{
	Tray tray;
	tray.icon = std::make_unique<TrayIcon>(&core, &theme);
	TrayIcon *icon = tray.icon.get();
	tray.notifier = std::make_unique<DesktopNotifier>(
		[icon](const QString &title, const QString &text, int ms) {
			icon->showMessage(title, text, QApplication::windowIcon(), ms);
		});
	tray.menu = std::make_unique<TrayMenu>(&core, icon, window,
					       tray.notifier.get());
	if (QSystemTrayIcon::isSystemTrayAvailable())
		icon->show();
	return tray;
}

/* The core's start blocks until it is ready: a visible window draws its
 * first frame (the busy cover) before, so the person sees it at once. */
void showFirstFrame(QQuickWindow *window)
{
	if (!window->isVisible())
		return;
	QEventLoop wait;
	QObject::connect(window, &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit);
	QTimer::singleShot(firstFrameWaitMs, &wait, &QEventLoop::quit);
	wait.exec();
}

} // namespace

int main(int argc, char *argv[])
{
	mapLargeBlocksApart();
	chooseSceneRenderer();
	if (isPopupStart(argc, argv))
		return incomingPopupMain(argc, argv);
	QApplication app(argc, argv);
	setIdentity(app);
	ShutdownSignals endings;
	integrateAppImage();
	QQuickStyle::setStyle(QStringLiteral("Basic"));
	installMaskedPasswordFields();
	const Options options = parseCommandLine(app);

	/* Single instance: under a lock, so that two first starts at once
	 * never remove each other's socket. */
	const InstanceFolder folder = instanceFolder();
	const QString socketPath = instanceSocketPath(folder);
	InstanceServer instance;
	if (folder.trusted()) {
		InstanceLock startLock(socketPath);
		startLock.acquire();
		if (options.updated)
			waitForOldInstance(socketPath);
		else if (offerToRunningInstance(socketPath, options))
			return 0;
		instance.listen(socketPath);
	} else {
		qWarning().noquote() << "sv-ilo: no single-instance channel:" << folder.problem
				     << "- this start runs on its own and cannot reach a running one";
	}

	const QString settingsFile = settingsFilePath();
	/* Read here first, and shared by all that keep settings in it. */
	const SettingsFile settings(settingsFile);
	AppTheme theme(settingsFile);
	prepareTestHooks();
	CoreBridge core;
	if (settings.keptAside().err)
		core.log(QStringLiteral("warn"), SettingsFile::asideText(settingsFile, settings.keptAside()));
	core.initLanguage();
	QObject::connect(&endings, &ShutdownSignals::received, &core, [&core](int number) {
		core.log(QStringLiteral("info"),
			 QStringLiteral("signal %1: shutting down").arg(number));
		QCoreApplication::quit();
	});
	/* Before the engine, so that no screen outlives them. */
	CallAlerts alerts(&core);
	IncomingPopup popup;
	CoreBridgeLink headsetLink(core);
	Headsets headsets(headsetLink, core.link());
	Updater::Config updaterConfig = updaterConfigFor(
		settingsFile, QStringLiteral(SVILO_APP_VERSION), core.provUrl());
	pointUpdaterAtTestFeed(updaterConfig);
	Updater updater(updaterConfig);
	connectUpdater(updater, core);
	QQmlApplicationEngine engine;
	prepareEngine(engine);
	core.exposeAreas(*engine.rootContext());
	setScreenObject(engine, "AppTheme", &theme);
	setScreenObject(engine, "Updater", &updater);
	engine.rootContext()->setContextProperty(QStringLiteral("Alerts"), &alerts);
	engine.rootContext()->setContextProperty(QStringLiteral("X11Popup"), &popup);
	engine.rootContext()->setContextProperty(QStringLiteral("Headsets"), &headsets);

	QObject::connect(&theme, &AppTheme::modeChosen, &core,
			 [&core](const QString &mode) {
				 core.setSetting(QStringLiteral("ui.theme"), mode);
			 });
	core.watchSettings({QStringLiteral("ui.theme")}, &theme, [&] {
		if (core.pref(QStringLiteral("settings/moved"), false).toBool())
			theme.useStored(core.setting(QStringLiteral("ui.theme"),
						     QStringLiteral("system"))
						.toString());
	});
	core.watchSettings({QStringLiteral("ui.answer_shortcut"),
			    QStringLiteral("ui.decline_shortcut")},
			   &alerts, [&] {
		alerts.setShortcuts(
			core.setting(QStringLiteral("ui.answer_shortcut"),
				     QStringLiteral("Ctrl+Alt+A")).toString(),
			core.setting(QStringLiteral("ui.decline_shortcut"),
				     QStringLiteral("Ctrl+Alt+R")).toString());
	});
	followAutoStart(&core);

	engine.rootContext()->setContextProperty(QStringLiteral("startMinimized"),
						 options.minimized);
	engine.rootContext()->setContextProperty(QStringLiteral("manualSetupOffered"),
						 options.manualSetup);
	QObject::connect(
		&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
		[] { QCoreApplication::exit(1); }, Qt::QueuedConnection);

	/* Qt 6.4 has no loading by module and type name: by resource URL. */
	engine.load(QUrl(QStringLiteral("qrc:/qt/qml/SvIlo/shell/Main.qml")));
	auto *window = engine.rootObjects().isEmpty()
			       ? nullptr
			       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
	if (!window)
		return 1;
	QObject::connect(
		window, &QQuickWindow::frameSwapped, &core,
		[&core] { core.probe(QStringLiteral("first-frame"), {}); },
		Qt::SingleShotConnection);

	/* Qt 6.4 has no permission requests: the microphone is the audio
	 * system's to grant. */
	startTestHooks(core);

	/* An unattended update is ready and no call is up: restart into it,
	 * in the tray when the window is hidden. */
	QObject::connect(
		&updater, &Updater::autoRestartWanted, window,
		[&updater, window] { updater.restart(!window->isVisible()); }, Qt::QueuedConnection);
	updater.showWhatsNew();

	QObject::connect(&instance, &InstanceServer::accepted, window,
			 [window, &core] { raiseWindow(window, &core); });
	QObject::connect(&instance, &InstanceServer::dialRequested, &core,
			 &CoreBridge::handleUri);
	QObject::connect(&instance, &InstanceServer::diagnosticsRequested, &core,
			 [&core] { emit core.openPageRequested(QStringLiteral("diagnostics")); });
	QObject::connect(&core, &CoreBridge::raiseRequested, window,
			 [window, &core] { raiseWindow(window, &core); });

	const Tray tray = buildTray(core, theme, window);
	engine.rootContext()->setContextProperty(QStringLiteral("SystemTray"), tray.icon.get());
	/* Without a tray a hidden start could never be reached: minimised. */
	if (options.minimized && !tray.icon->available())
		window->showMinimized();
	showFirstFrame(window);

	/* The program stays when the core can't start yet (a pinned network
	 * interface still without its address at login): it tries again. */
	int coreRetryMs = coreRetryFirstMs;
	QTimer coreRetry;
	coreRetry.setSingleShot(true);
	/* The headsets start with the core, never before it. */
	QObject::connect(&coreRetry, &QTimer::timeout, &core, [&] {
		if (core.start())
			headsets.start();
		else
			coreRetry.start(coreRetryMs = qMin(coreRetryMs * 2, coreRetryMaxMs));
	});
	if (core.start())
		headsets.start();
	else
		coreRetry.start(coreRetryMs);
	if (!options.uri.isEmpty())
		core.handleUri(options.uri);
	if (options.diagnostics)
		emit core.openPageRequested(QStringLiteral("diagnostics"));

	/* A signal seen before the loop ran (while the first frame was
	 * drawn) ends the program here, through the same shut-down. */
	const int code = endings.requested() ? 0 : app.exec();
	core.stop();
	return code;
}
