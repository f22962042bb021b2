// The main window and the shared pieces of the module "SvIlo", loaded the
// way the program loads them (with a scripted core): the toast (its time,
// and its place on the window), closing,
// the activation state, parked calls, missed calls, the rail's language,
// the Theme singleton and the shared controls.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"
#include "scripted_rows.h"
#include "standin_core.h"
#include "tab_walk.h"
#include "test_home.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <cerrno>

/* The system tray as the desktop has it, or hasn't. */
class TrayStandIn : public QObject
{
	Q_OBJECT

public:
	// Presence is fixed at construction; a test that needs the other answer takes another object.
	explicit TrayStandIn(bool present) : present_(present) {}
	// Q_INVOKABLE lets QML call this on the object set as the context property "SystemTray".
	Q_INVOKABLE bool available() const { return present_; }

private:
	bool present_;
};

// QtTest runs the private slots in order of declaration and calls a slot ending in _data first, to
// build the table its partner reads with QFETCH. The core, window, engine and theme objects come
// from ScreenTest. Events are fed in by delivering named messages or by emitting the core's
// signals, and the results are read from QML properties or from the picture of the window.
class TestShell : public ScreenTest
{
	Q_OBJECT

private slots:
	void toastTime_data();
	void toastTime();
	void theToastSitsCentredOnTheWindow_data();
	void theToastSitsCentredOnTheWindow();
	void aMicrophoneThatCantRecordIsShown_data();
	void aMicrophoneThatCantRecordIsShown();
	void aCoreThatCantStartIsToldWithItsReason();
	void closingHidesUnlessExitOnClose();
	void closingWithExitOnCloseQuits();
	void closingWithoutATrayMinimises_data();
	void closingWithoutATrayMinimises();
	void setupNeeded_data();
	void setupNeeded();
	void parkedCalls_data();
	void parkedCalls();
	void historyEntryClearsMissedCalls();
	void diagnosticsPageOnRequest();
	void duration_data();
	void duration();
	void themeFollowsTheAppearance();
	void iconButtonSizes_data();
	void iconButtonSizes();
	void navButtonBadge();
	void disabledPrimaryButton();
	void disabledButtonsLookDisabled();
	void strayKeys_data();
	void strayKeys();
	void wheelScroll_data();
	void wheelScroll();
	void railFollowsTheLanguage();
	void smallestWindowKeepsEverythingInView_data();
	void smallestWindowKeepsEverythingInView();
	void railFocusRingsGoAroundTheirLabels_data();
	void railFocusRingsGoAroundTheirLabels();
	void lineDotOfDoNotDisturb_data();
	void lineDotOfDoNotDisturb();
};

void TestShell::toastTime_data()
{
	QTest::addColumn<int>("length");
	QTest::addColumn<int>("ms");

	// The rows fit 60 ms per character with a floor of 3500 ms: 58 characters would give 3480 and
	// so stay on the floor, while 100 give 6000.
	QTest::newRow("10 characters") << 10 << 3500;
	QTest::newRow("58 characters") << 58 << 3500;
	QTest::newRow("100 characters") << 100 << 6000;
}

void TestShell::toastTime()
{
	QFETCH(int, length);
	QFETCH(int, ms);
	// The toast is found by object name inside the created window, so the name in the QML is part
	// of what this test relies on.
	QObject *main = createMain();
	QVERIFY(main);
	QObject *toast = main->findChild<QObject *>("toast");
	QVERIFY(toast);
	emit core_->notice(QString(length, 'n'));
	QCOMPARE(toast->property("text").toString(), QString(length, 'n'));
	QCOMPARE(toast->property("interval").toInt(), ms);
	// Text and interval are compared right after the signal, since they must be set at once; the
	// opacity is waited for, as it may take a moment to reach 1.
	QTRY_COMPARE(toast->property("opacity").toReal(), 1.0);
	/* A second notice replaces the first with its own time. */
	emit core_->notice(QString(200, 'x'));
	// 200 characters at 60 ms each make 12000, although the first toast is still up.
	QCOMPARE(toast->property("interval").toInt(), 12000);
}

void TestShell::theToastSitsCentredOnTheWindow_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QSize>("size");
	QTest::addColumn<QString>("page");
	QTest::addColumn<bool>("callEnded");
	QTest::addColumn<QString>("text");

	// Both window sizes appear with short and long texts, because the position has to hold
	// whatever the text's width and whether or not the after-call panel takes room.
	QTest::newRow("busy on the keypad") << "en" << QSize(1040, 680) << "dialer" << true << "Busy";
	QTest::newRow("busy on the keypad, French, smallest")
		<< "fr" << QSize(760, 560) << "dialer" << true << "Occupé";
	QTest::newRow("number not found on the settings")
		<< "en" << QSize(1040, 680) << "settings" << false << "Number not found";
	QTest::newRow("number not found on the settings, French, smallest")
		<< "fr" << QSize(760, 560) << "settings" << true << "Numéro introuvable";
	QTest::newRow("nothing to paste, French, smallest")
		<< "fr" << QSize(760, 560) << "dialer" << false
		<< "Aucun numéro de téléphone dans ce que vous avez copié";
	/* Messages that take several lines. */
	const QString unmute = "The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on "
			       "the keyboard or the headset, or the system's sound settings.";
	// The text is doubled to force more lines; the toast then has to grow upwards, as its bottom
	// edge is held at a fixed distance from the window's.
	QTest::newRow("a long message on the keypad, smallest")
		<< "en" << QSize(760, 560) << "dialer" << false << unmute + " " + unmute;
	QTest::newRow("a long message beside the after-call panel, smallest")
		<< "en" << QSize(760, 560) << "dialer" << true << unmute;
	QTest::newRow("a long message on the settings")
		<< "en" << QSize(1040, 680) << "settings" << false << unmute + " " + unmute;
}

/* The toast is drawn centred on the window, its bottom 24 px above the
 * window's bottom edge, with the after-call panel or without it, no wider
 * than the window less 64 px; the page and the panel end above it. */
void TestShell::theToastSitsCentredOnTheWindow()
{
	// The steps go in a fixed order: fill the window, set language and size, open the page, end
	// the call, raise the notice, and measure once everything has settled.
	QFETCH(QString, language);
	QFETCH(QSize, size);
	QFETCH(QString, page);
	QFETCH(bool, callEnded);
	QFETCH(QString, text);

	QVERIFY(showMain());
	/* Two lines, one with new messages and its forwarding known. */
	listAccounts({QJsonObject{{"id", "a"}, {"aor", "sip:alice@127.0.0.1"}, {"display_name", "Alice"}},
		      QJsonObject{{"id", "b"}, {"aor", "sip:desk@127.0.0.1"}}});
	// Registered lines, new voicemail and a known forwarding state give the page more to show, and
	// so less spare room above the toast.
	lineState("a", "registered");
	lineState("b", "registered");
	deliver("voicemail.state", {{"account", "a"}, {"new", 2}});
	deliver("forward.state", {{"account", "a"}, {"mode", "off"}});
	core_->setLanguageMode(language);
	window_->resize(size);
	// Functions written in QML without parameter types take and return QVariant, so the arguments
	// are wrapped as such; a plain QString argument wouldn't match.
	QVERIFY(QMetaObject::invokeMethod(window_, "openPage", Q_ARG(QVariant, page)));
	if (callEnded)
		emit core_->callEnded(QVariantMap{{"id", "c1"}, {"number", "102"}, {"dir", "out"},
						  {"started", QDateTime::currentSecsSinceEpoch()},
						  {"duration", 0}, {"code", 486}});
	// The panel has to follow the signal without a wait, and has to stay hidden in the rows where
	// no call ended.
	QCOMPARE(item("afterCallPanel")->isVisible(), callEnded);
	auto *toast = window_->findChild<QQuickItem *>("toast");
	emit core_->notice(text);
	QTRY_COMPARE(toast->opacity(), 1.0);
	// A resize is a request to the window system and may be carried out later, so the size is
	// waited for before anything is measured.
	QTRY_COMPARE(window_->size(), size);
	// Anchors and layouts settle during polishing; positions read earlier could belong to the
	// previous size or language.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// Mapped to the scene, the box can be compared with the window's size however deeply the toast
	// is nested.
	const QRectF box = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
	const QString at = QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
	// One pixel is allowed for rounding. Dividing by 2.0 keeps the half pixel of an odd width. In
	// a window of 760 x 560 the centre is expected at 380, the bottom at 536 and the width at 696
	// at most.
	QVERIFY2(qAbs(box.center().x() - size.width() / 2.0) <= 1, qPrintable(at));
	QVERIFY2(qAbs(box.bottom() - (size.height() - 24)) <= 1, qPrintable(at));
	QVERIFY2(box.width() <= size.width() - 64 + 1, qPrintable(at));
	const QImage shown = window_->grabWindow();
	// Geometry alone doesn't prove that the toast is drawn. The pixel at its centre is compared
	// with one in the same column 2 px above the window's edge, which lies in the 24 px gap under
	// the toast, so the two must differ.
	QVERIFY(shown.pixel(box.center().toPoint()) != shown.pixel(box.center().toPoint().x(), size.height() - 2));

	QVariant pageItem;
	// The window itself is asked for the page's item, so the same check serves the dialer and the
	// settings.
	QVERIFY(QMetaObject::invokeMethod(window_, "pageItem", Q_RETURN_ARG(QVariant, pageItem),
					  Q_ARG(QVariant, page)));
	QList<QQuickItem *> beside{pageItem.value<QQuickItem *>()};
	if (callEnded)
		beside << item("afterCallPanel");
	// The page is checked in all rows, the after-call panel just where a call ended, since a
	// hidden panel's geometry says nothing.
	for (QQuickItem *column : beside) {
		QVERIFY(column);
		const qreal bottom = column->mapRectToScene(QRectF(0, 0, column->width(), column->height())).bottom();
		QVERIFY2(bottom <= box.top(), qPrintable(QStringLiteral("%1 ends at %2, the toast at %3")
								 .arg(column->objectName()).arg(bottom).arg(at)));
	}
}

void TestShell::aMicrophoneThatCantRecordIsShown_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("theme");
	QTest::addColumn<QString>("told");
	// The two rows take each language and each theme once, which covers both without all four
	// combinations.
	QTest::newRow("English, light") << "en" << "light"
					<< "hs-in can't record: the call uses Device mic.";
	// The French text has a no-break space before the colon, written as an escape because it looks
	// like a plain space in an editor; an ordinary space would make the comparison fail.
	QTest::newRow("French, dark")
		<< "fr" << "dark"
		<< QString::fromUtf8("hs-in ne peut pas enregistrer\u00a0: l’appel utilise Device mic.");
}

/* The core tells that a call records the default microphone, the chosen
 * one failing: the window shows the notice naming both, whole, inside the
 * smallest window. */
void TestShell::aMicrophoneThatCantRecordIsShown()
{
	QFETCH(QString, language);
	QFETCH(QString, theme);
	QFETCH(QString, told);
	QVERIFY(showMain());
	theme_->setMode(theme);
	core_->setLanguageMode(language);
	window_->resize(760, 560);
	// The event carries the failing device's name but not the name of the microphone used instead.
	// "Device mic" must come from the answer to audio.setup_devices, which is given next, so the
	// notice can't be complete before that.
	deliver("audio.source_fallback", {{"call", "c1"}, {"driver", "pulse"}, {"name", "hs-in"}});
	CoreDouble::answerAll("audio.setup_devices", setupDevicesAnswer());
	auto *toast = window_->findChild<QQuickItem *>("toast");
	QVERIFY(toast);
	QTRY_COMPARE(toast->opacity(), 1.0);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// The whole sentence has to be found as one visible text; the joined list is printed if it
	// isn't, to show what the toast said.
	const QStringList texts = visibleTexts(toast);
	QVERIFY2(texts.contains(told), qPrintable(texts.join(" | ")));
	const QRectF box = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
	QVERIFY(box.left() >= 0 && box.right() <= window_->width());
	QVERIFY(box.top() >= 0 && box.bottom() <= window_->height());
	// The picture goes to the temporary directory under a name with language and theme, so the
	// rows don't overwrite each other. Nothing is compared with it.
	window_->grabWindow().save(
		QDir::temp().filePath(QStringLiteral("shell-mic-fallback-%1-%2.png").arg(language, theme)));
}

/* While the core can't start, the window says so, why, and that it tries
 * again (not a bare busy sign), in the language in force; a start that
 * then works takes the words away with the cover. */
void TestShell::aCoreThatCantStartIsToldWithItsReason()
{
	// The settings are written and synced before the new core is made, so that it can find them.
	// Manual mode counts as set up, as the rows of setupNeeded show.
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	prefs.setValue("mode", "manual");
	prefs.setValue("audio/assistant_offered", true);
	prefs.sync();
	// The old core is destroyed first; assigning the new one directly would build it while the old
	// one still existed.
	core_.reset();
	core_ = std::make_unique<StandInCore>();
	core_->setLanguageMode("en");
	// This has to come before start(), which then returns false with the reason "address in use".
	// The window is created after that failure, so it must show a problem that already existed.
	CoreDouble::failNextStart(EADDRINUSE);
	QVERIFY(!core_->start());
	// The context property and the areas have to point to the new core before the QML is loaded,
	// because the previous core is gone.
	setContext("Core", core_.get());
	exposeAreas(*core_);
	QVERIFY(createMain() && window_ && QTest::qWaitForWindowExposed(window_));
	QVERIFY(shown("busyCover"));
	// Reads the words on the window after a polish, so that a changed language or state has
	// reached the items; the list is empty if the polish doesn't come in time.
	const auto words = [this] {
		if (!QQuickTest::qWaitForPolish(window_))
			return QStringList();
		return visibleTexts(window_->contentItem());
	};
	QStringList texts = words();
	QVERIFY2(texts.contains("The phone can't start: another program uses its network port."),
		 qPrintable(texts.join(" | ")));
	QVERIFY(texts.contains("It tries again by itself; you can leave this window open."));
	// Nothing is restarted here: the sentence already on the screen has to change with the
	// language.
	core_->setLanguageMode("fr");
	texts = words();
	QVERIFY2(texts.contains(QString::fromUtf8(
			 "Le téléphone ne peut pas démarrer\u00a0: un autre programme utilise son port réseau.")),
		 qPrintable(texts.join(" | ")));

	/* Tried again, and started. */
	QVERIFY(core_->start());
	// A start that works clears the stored reason; the cover is looked at after core.ready has
	// been delivered too.
	QCOMPARE(core_->startProblem(), QString());
	deliver("core.ready");
	QTRY_VERIFY(!item("busyCover")->isVisible());
	// The word is part of the French sentence above, so its absence shows that the message went
	// with the cover.
	QVERIFY(!words().join('\n').contains(QString::fromUtf8("démarrer")));
}

void TestShell::closingHidesUnlessExitOnClose()
{
	auto *window = qobject_cast<QQuickWindow *>(createMain());
	QVERIFY(window);
	// Qt.quit() in QML emits this signal of the engine, so the spy counts requests to quit.
	QSignalSpy quit(engine_.get(), &QQmlEngine::quit);
	QVERIFY(window->isVisible());
	// The first close comes before this test has delivered any value of ui.exit_on_close, which
	// covers the default.
	window->close();
	QVERIFY(!window->isVisible());
	QCOMPARE(quit.count(), 0);
	coreSettings({{"ui.exit_on_close", false}});
	// The window was hidden by the first close and has to be shown again, or the second check
	// would pass without testing anything.
	window->show();
	window->close();
	QVERIFY(!window->isVisible());
	QCOMPARE(quit.count(), 0);
}

void TestShell::closingWithoutATrayMinimises_data()
{
	QTest::addColumn<bool>("tray");
	QTest::newRow("a tray") << true;
	QTest::newRow("no tray") << false;
}

/* Closed, the window goes to the tray where there is one; elsewhere it is
 * minimised, never hidden where nobody could reach it. */
void TestShell::closingWithoutATrayMinimises()
{
	QFETCH(bool, tray);
	/* Alive as long as any engine of the tests could reach them. */
	static TrayStandIn present(true), absent(false);
	// Set before the window is created, so that its QML finds this tray from the start.
	setContext("SystemTray", tray ? &present : &absent);
	auto *window = qobject_cast<QQuickWindow *>(createMain());
	QVERIFY(window);
	QSignalSpy quit(engine_.get(), &QQmlEngine::quit);
	window->close();
	QCOMPARE(quit.count(), 0);
	// A minimised window still counts as visible in Qt, so visibility tells the two outcomes
	// apart: hidden with a tray, visible without one.
	QCOMPARE(window->isVisible(), !tray);
	// The states are flags that can be combined, for example minimised and maximised, so the one
	// bit is masked out before comparing.
	if (!tray)
		QCOMPARE(window->windowStates() & Qt::WindowMinimized, Qt::WindowMinimized);
}

void TestShell::closingWithExitOnCloseQuits()
{
	auto *window = qobject_cast<QQuickWindow *>(createMain());
	QVERIFY(window);
	QSignalSpy quit(engine_.get(), &QQmlEngine::quit);
	// The setting arrives after the window was created, so it has to take effect on a window that
	// already exists.
	coreSettings({{"ui.exit_on_close", true}});
	window->close();
	QCOMPARE(quit.count(), 1);
}

void TestShell::setupNeeded_data()
{
	QTest::addColumn<bool>("ready");
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QString>("provState");
	QTest::addColumn<bool>("needed");

	// Setup is needed once the core is ready and either no mode is chosen or a managed phone isn't
	// active yet. Before the core is ready the answer is false even without a mode, so a start in
	// progress doesn't count as a missing setup.
	QTest::newRow("no mode") << true << "" << "" << true;
	QTest::newRow("managed, active") << true << "managed" << "active" << false;
	QTest::newRow("managed, waiting") << true << "managed" << "pairing" << true;
	QTest::newRow("manual") << true << "manual" << "" << false;
	QTest::newRow("core not ready") << false << "" << "" << false;
}

void TestShell::setupNeeded()
{
	QFETCH(bool, ready);
	QFETCH(QString, mode);
	QFETCH(QString, provState);
	QFETCH(bool, needed);
	// The temporary QSettings object is destroyed at the end of this statement, which writes the
	// value out before restartCore() makes a core that reads it.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", mode);
	restartCore();
	// Both messages are delivered before the window exists, so the property is tested on its first
	// value, not on a later change.
	if (!provState.isEmpty())
		deliver("prov.state", {{"state", provState}});
	if (ready)
		deliver("core.ready");
	QObject *main = createMain();
	QVERIFY(main);
	QCOMPARE(main->property("setupNeeded").toBool(), needed);
}

void TestShell::parkedCalls_data()
{
	QTest::addColumn<QJsonArray>("keys");
	QTest::addColumn<int>("parked");

	// Without a "calls" field a parked slot counts as one call.
	const QJsonObject parked{{"slot", 1}, {"mode", "park"}, {"state", "parked"}};
	// A copy, so inserting "calls" leaves the object of the first row as it was.
	QJsonObject three = parked;
	three.insert("calls", 3);
	QTest::newRow("parked without calls counts 1") << QJsonArray{parked} << 1;
	QTest::newRow("calls 3") << QJsonArray{three} << 3;
	// A slot counts when its mode is "park" and its state is "parked"; each of these two fails one
	// of the conditions, so the sum is 0.
	QTest::newRow("idle park and other modes")
		<< QJsonArray{QJsonObject{{"slot", 2}, {"mode", "park"}, {"state", "idle"}},
			      QJsonObject{{"slot", 3}, {"mode", "blf"}, {"state", "parked"}}}
		<< 0;
}

void TestShell::parkedCalls()
{
	QFETCH(QJsonArray, keys);
	QFETCH(int, parked);
	QObject *main = createMain();
	QVERIFY(main);
	deliver("keys.state", {{"keys", keys}, {"placed", true}});
	QCOMPARE(main->property("parkedCalls").toInt(), parked);
	QVariant tip;
	// The tip is asked for with the expected number rather than the window's own, which keeps the
	// wording and the counting apart.
	QVERIFY(QMetaObject::invokeMethod(main, "parkTip", Q_RETURN_ARG(QVariant, tip),
					  Q_ARG(QVariant, parked)));
	// The sentence for one call and the empty tip for none are compared; with 3 calls it is enough
	// that the function can be called.
	if (parked == 1)
		QCOMPARE(tip.toString(), QString("A call is parked: open Keys to take it back"));
	else if (parked == 0)
		QCOMPARE(tip.toString(), QString());
}

void TestShell::historyEntryClearsMissedCalls()
{
	// The count is stored before the core restarts, so the 4 read below has come from the
	// settings.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("missed", 4);
	restartCore();
	QObject *main = createMain();
	QVERIFY(main);
	QCOMPARE(core_->missedCalls(), 4);
	// Setting the page property directly leaves the count at 4; it is clearMissedCalls() that
	// resets it. Changing the page alone must not lose the count.
	main->setProperty("page", 2);
	QCOMPARE(core_->missedCalls(), 4);
	core_->clearMissedCalls();
	QCOMPARE(core_->missedCalls(), 0);
	// Read through a new QSettings object: the zero has to be stored as well, or the old count
	// would return at the next start.
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat).value("missed").toInt(), 0);
}

void TestShell::diagnosticsPageOnRequest()
{
	QObject *main = createMain();
	QVERIFY(main);
	// A request for "settings" leaves the window on page 0, while "diagnostics" leads to page 4; a
	// name isn't simply taken as a page to open.
	emit core_->openPageRequested("settings");
	QCOMPARE(main->property("page").toInt(), 0);
	emit core_->openPageRequested("diagnostics");
	QCOMPARE(main->property("page").toInt(), 4);
}

void TestShell::duration_data()
{
	QTest::addColumn<double>("seconds");
	QTest::addColumn<QString>("text");

	// Hours appear from 3600 seconds on, and the minutes then get two digits: 3599 is 59:59, 3600
	// is 1:00:00. A negative time shows as 0:00, and fractions are cut, not rounded, so 59.9 stays
	// 0:59.
	QTest::newRow("0") << 0.0 << "0:00";
	QTest::newRow("65") << 65.0 << "1:05";
	QTest::newRow("3599") << 3599.0 << "59:59";
	QTest::newRow("3600") << 3600.0 << "1:00:00";
	QTest::newRow("36000") << 36000.0 << "10:00:00";
	QTest::newRow("-5") << -5.0 << "0:00";
	QTest::newRow("59.9") << 59.9 << "0:59";
}

void TestShell::duration()
{
	QFETCH(double, seconds);
	QFETCH(QString, text);
	// Theme is a QML singleton, so a small object with a function that passes the call on makes it
	// reachable from C++.
	QObject *o = create("import QtQml\nimport SvIlo\nQtObject { function d(s) { return Theme.duration(s) } }");
	QVERIFY(o);
	QVariant got;
	QVERIFY(QMetaObject::invokeMethod(o, "d", Q_RETURN_ARG(QVariant, got), Q_ARG(QVariant, seconds)));
	QCOMPARE(got.toString(), text);
}

void TestShell::themeFollowsTheAppearance()
{
	// The properties are bindings on Theme. The same object is read in both modes, so the test
	// also shows that items already on the screen change with the appearance.
	QObject *o = create("import QtQuick\nimport SvIlo\nQtObject {"
			    " property color bg: Theme.bg; property string logo: Theme.logo;"
			    " property int radius: Theme.radius; property string icons: Theme.icons }");
	QVERIFY(o);
	theme_->setMode("dark");
	QCOMPARE(o->property("bg").value<QColor>().name(), QString("#10161f"));
	QCOMPARE(o->property("logo").toString(), QString("qrc:/qt/qml/SvIlo/assets/sulvan-logo-dark.svg"));
	theme_->setMode("light");
	QCOMPARE(o->property("bg").value<QColor>().name(), QString("#f5f7fa"));
	QCOMPARE(o->property("logo").toString(), QString("qrc:/qt/qml/SvIlo/assets/sulvan-logo.svg"));
	QCOMPARE(o->property("radius").toInt(), 10);
	QCOMPARE(o->property("icons").toString(), QString("qrc:/qt/qml/SvIlo/assets/icons/"));
}

void TestShell::iconButtonSizes_data()
{
	QTest::addColumn<int>("diameter");
	QTest::addColumn<int>("icon");

	// At 48 and 24 the icon is 11/24 of the diameter. The same ratio gives 16.5 at 36, where 16 is
	// expected, so the size stays whole.
	QTest::newRow("48") << 48 << 22;
	QTest::newRow("36") << 36 << 16;
	QTest::newRow("24") << 24 << 11;
}

void TestShell::iconButtonSizes()
{
	QFETCH(int, diameter);
	QFETCH(int, icon);
	QObject *o = create(QStringLiteral("import QtQuick\nimport SvIlo\nIconButton { iconName: \"plus\"; diameter: %1 }")
				    .arg(diameter).toUtf8());
	QVERIFY(o);
	QCOMPARE(o->findChild<QObject *>("icon")->property("size").toInt(), icon);
	QCOMPARE(o->property("implicitHeight").toInt(), diameter);
	// No text was given to the button, so its caption must not show.
	QVERIFY(!o->findChild<QQuickItem *>("caption")->isVisible());
}

void TestShell::navButtonBadge()
{
	QObject *o = create("import QtQuick\nimport SvIlo\nNavButton { text: \"History\"; iconName: \"history\" }");
	QVERIFY(o);
	auto *badge = o->findChild<QQuickItem *>("badge");
	// Without a number the badge stays hidden; setting one has to bring it up on the existing
	// button.
	QVERIFY(!badge->isVisible());
	o->setProperty("badge", 123);
	QVERIFY(badge->isVisible());
	// Switching the pulse on and off at once could leave the icon half faded; it has to be back at
	// full opacity as soon as the pulse ends.
	o->setProperty("pulse", true);
	o->setProperty("pulse", false);
	QCOMPARE(o->findChild<QObject *>("icon")->property("opacity").toReal(), 1.0);
}

void TestShell::disabledPrimaryButton()
{
	QObject *o = create("import QtQuick\nimport SvIlo\nPrimaryButton { text: \"Go\"; enabled: false }");
	QVERIFY(o);
	// Label and background are dimmed separately and by different amounts, so both are checked.
	QCOMPARE(o->findChild<QObject *>("label")->property("opacity").toReal(), 0.6);
	auto *background = qvariant_cast<QQuickItem *>(o->property("background"));
	QCOMPARE(background->opacity(), 0.5);
}

/* How far the label of a button stands out from the window behind it: a
 * disabled button's label stands out far less. */
static int labelContrast(QQuickWindow *window, QQuickItem *button)
{
	const QImage shot = window->grabWindow();
	// The reference colour is taken 6 px to the right of the button and 3 px below its top, so
	// that spot has to be plain background with nothing else drawn on it.
	const QColor back = shot.pixelColor(button->mapToScene(QPointF(button->width() + 6, 3)).toPoint());
	auto *label = qvariant_cast<QQuickItem *>(button->property("contentItem"));
	const QRectF box = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
	// The largest difference in lightness (0 to 255) within the label's box counts, not the
	// average: most pixels of a box around text are background and would hide the effect.
	int most = 0;
	for (int y = int(box.top()); y < int(box.bottom()); ++y)
		for (int x = int(box.left()); x < int(box.right()); ++x) {
			const QColor c = shot.pixelColor(x, y);
			most = std::max(most, std::abs(c.lightness() - back.lightness()));
		}
	return most;
}

void TestShell::disabledButtonsLookDisabled()
{
	QQuickWindow *window = showMain();
	QVERIFY(window);
	// Both buttons come from one component, so they differ in nothing but position and the enabled
	// state.
	QQmlComponent component(engine());
	component.setData("import SvIlo\nTextButton { text: \"Transfer\" }", QUrl());
	auto *enabledButton = qobject_cast<QQuickItem *>(component.create());
	auto *disabledButton = qobject_cast<QQuickItem *>(component.create());
	QVERIFY(enabledButton && disabledButton);
	// The parent item places them in the window's scene but doesn't own them; create() hands
	// ownership to the caller, hence the deletes at the end.
	enabledButton->setParentItem(window->contentItem());
	disabledButton->setParentItem(window->contentItem());
	/* Over the page's plain background, clear of the rail. */
	enabledButton->setPosition(QPointF(300, 300));
	disabledButton->setPosition(QPointF(300, 300 + enabledButton->height() + 10));
	disabledButton->setEnabled(false);
	QVERIFY(QTest::qWaitForWindowExposed(window));
	// The first pictures may be taken before the buttons have been drawn, so the test waits until
	// the enabled label stands out at all. The numbers compared below are read after that.
	QTRY_VERIFY(labelContrast(window, enabledButton) > 0);
	const int on = labelContrast(window, enabledButton);
	const int off = labelContrast(window, disabledButton);
	// Less than half is required: with 150 for the enabled label, the disabled one may reach 74
	// but not 75.
	QVERIFY2(off * 2 < on, qPrintable(QString("enabled %1, disabled %2").arg(on).arg(off)));
	delete enabledButton;
	delete disabledButton;
}

void TestShell::strayKeys_data()
{
	QTest::addColumn<int>("page");
	QTest::addColumn<QString>("dtmfCall");
	QTest::addColumn<QString>("key");
	QTest::addColumn<QString>("sent");

	// An empty last column means that no digit may be sent. That goes for a letter while a keypad
	// is open and for a digit while none is, which is the case with an empty dtmfCall.
	QTest::newRow("digit to the open keypad on Contacts") << 1 << "c1" << "5" << "5";
	QTest::newRow("star") << 2 << "c1" << "*" << "*";
	QTest::newRow("letter there does nothing") << 1 << "c1" << "a" << "";
	QTest::newRow("digit without open keypad") << 1 << "" << "5" << "";
}

void TestShell::strayKeys()
{
	QFETCH(int, page);
	QFETCH(QString, dtmfCall);
	QFETCH(QString, key);
	QFETCH(QString, sent);
	// Manual mode with a ready core means that setup isn't needed, so the key reaches the ordinary
	// pages.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "manual");
	restartCore();
	deliver("core.ready");
	auto *window = qobject_cast<QQuickWindow *>(createMain());
	QVERIFY(window);
	QVERIFY(QTest::qWaitForWindowExposed(window));
	window->setProperty("page", page);
	window->findChild<QObject *>("callsPanel")->setProperty("dtmfCall", dtmfCall);
	// Cleared just before the key press, so the command found below can only stem from it.
	CoreDouble::clearCommands();
	QTest::keyClick(window, key.at(0).toLatin1());
	const QJsonObject dtmf = CoreDouble::lastCommand("call.dtmf");
	// With no command sent, the digits read as an empty string, which is what the rows without an
	// effect expect. The call's id is compared just where something was sent.
	QCOMPARE(dtmf.value("digits").toString(), sent);
	if (!sent.isEmpty())
		QCOMPARE(dtmf.value("call").toString(), dtmfCall);
}

void TestShell::wheelScroll_data()
{
	QTest::addColumn<int>("notch");
	QTest::addColumn<int>("start");
	QTest::addColumn<QPoint>("pixels");
	QTest::addColumn<QPoint>("angle");
	QTest::addColumn<int>("contentY");
	QTest::addColumn<int>("scrolls");

	// Scrolling is angle / 120 times the notch: 15 of 120 with a notch of 120 moves 15 px, a full
	// step with a notch of 60 moves 60. Pixel deltas win over the angle, so 7 px stay 7. At the
	// top the position is held at 0 yet still reported as a scroll; a purely horizontal turn
	// changes and reports nothing.
	QTest::newRow("one notch down") << 120 << 0 << QPoint() << QPoint(0, -120) << 120 << 1;
	QTest::newRow("fine wheel") << 120 << 0 << QPoint() << QPoint(0, -15) << 15 << 1;
	QTest::newRow("notch 60") << 60 << 0 << QPoint() << QPoint(0, -120) << 60 << 1;
	QTest::newRow("touchpad pixels") << 120 << 0 << QPoint(0, -7) << QPoint(0, -120) << 7 << 1;
	QTest::newRow("up at the top") << 120 << 0 << QPoint() << QPoint(0, 120) << 0 << 1;
	QTest::newRow("horizontal only") << 120 << 40 << QPoint() << QPoint(120, 0) << 40 << 0;
}

void TestShell::wheelScroll()
{
	QFETCH(int, notch);
	QFETCH(int, start);
	QFETCH(QPoint, pixels);
	QFETCH(QPoint, angle);
	QFETCH(int, contentY);
	QFETCH(int, scrolls);
	// 50 rows of 20 px make 1000 px in a window of 100, so there is room for all the expected
	// positions. The counter on the list records how often scrolled is emitted.
	auto *window = qobject_cast<QQuickWindow *>(create(
		QStringLiteral("import QtQuick\nimport SvIlo\n"
			       "Window { width: 100; height: 100; visible: true\n"
			       " ListView { id: list; objectName: \"list\"; anchors.fill: parent;"
			       " property int scrolls: 0; model: 50;"
			       " delegate: Rectangle { width: 100; height: 20 }\n"
			       " WheelScroll { flickable: list; notch: %1; onScrolled: list.scrolls++ } } }")
			.arg(notch).toUtf8()));
	QVERIFY(window);
	QVERIFY(QTest::qWaitForWindowExposed(window));
	QObject *list = window->findChild<QObject *>("list");
	list->setProperty("contentY", start);
	// The event is built by hand because it has to carry pixel and angle deltas independently; it
	// is sent at the middle of the window, over the list.
	QWheelEvent wheel(QPointF(50, 50), window->mapToGlobal(QPointF(50, 50)), pixels, angle,
			  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
	QGuiApplication::sendEvent(window, &wheel);
	// sendEvent() returns after delivery and there is no wait here, so the list has to move at
	// once, not by an animation.
	QCOMPARE(qRound(list->property("contentY").toReal()), contentY);
	QCOMPARE(list->property("scrolls").toInt(), scrolls);
}

/* The rail's words and the line's status follow the interface language
 * at once. */
void TestShell::railFollowsTheLanguage()
{
	QObject *main = createMain();
	QVERIFY(main);
	auto *rail = main->findChild<QQuickItem *>("rail");
	QVERIFY(rail);
	core_->setLanguageMode("en");
	// "Offline" is the line's status, the others are the entries' labels. "Contacts" is the same
	// in both languages; the other words show the change.
	const QStringList english{"Keypad", "Contacts", "Keys", "History", "Settings", "Offline"};
	for (const QString &text : english)
		QVERIFY2(visibleTexts(rail).contains(text), qPrintable(text));
	core_->setLanguageMode("fr");
	const QStringList french{"Clavier", "Contacts", "Touches", "Historique", "Réglages",
				 "Hors ligne"};
	for (const QString &text : french)
		QVERIFY2(visibleTexts(rail).contains(text), qPrintable(visibleTexts(rail).join(" | ")));
}

namespace {

/* The item's box in its window. */
QRectF boxOf(const QQuickItem *item)
{
	// Mapping the whole rectangle, not just its corner, takes any scaling of the item or its
	// parents into account.
	return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

/* Everything the rail can hold: a line (with its forward state), DND on,
 * new voicemail, text messages, a notice and a call-centre agent. */
void fillTheRail()
{
	// The accounts are added before the states that refer to "a". Call this after the window is
	// shown and polish afterwards, since each message can add or resize entries.
	addLine("a");
	addLine("b");
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	deliver("dnd.state", {{"active", true}, {"mode", "on"}});
	deliver("voicemail.state", {{"account", "a"}, {"waiting", true}, {"new", 2}, {"old", 0}});
	setTexts(true);
	// The number of unread notices is sent beside the list, not derived from it.
	deliver("notices.changed",
		{{"notices", QJsonArray{QJsonObject{{"id", "n1"}, {"title", "Maintenance"}, {"text", "Tonight"}}}},
		 {"unread", 1}});
	deliver("agent.changed", {{"agents", QJsonArray{QJsonObject{{"id", "100"}, {"status", "Available"}}}}});
}

} // namespace

/* At the smallest size, in both languages and themes, with every rail
 * entry shown: each entry, the agent and the line's status stay whole on
 * the rail, one under the other; the dialer's column fits the page, its
 * links included; during a call it stays left of the calls column. */
void TestShell::smallestWindowKeepsEverythingInView_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("theme");
	QTest::newRow("English, light") << "en" << "light";
	QTest::newRow("French, dark") << "fr" << "dark";
}

void TestShell::smallestWindowKeepsEverythingInView()
{
	QFETCH(QString, language);
	QFETCH(QString, theme);
	QVERIFY(showMain());
	theme_->setMode(theme);
	core_->setLanguageMode(language);
	// Language and size are set before the rail is filled, and one polish afterwards settles all
	// of it.
	window_->resize(760, 560);
	fillTheRail();
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	auto *rail = window_->findChild<QQuickItem *>("rail");
	// Starts as an empty box with its bottom at 0, so the first entry passes; afterwards it holds
	// the entry just checked.
	QRectF above;
	QStringList seen;
	// The names are in the order from top to bottom, which the check depends on: a new rail entry
	// has to be put here at its own place.
	for (const char *name : {"dialerNav", "contactsNav", "keysNav", "historyNav", "voicemailNav",
				 "messagesNav", "noticesNav", "settingsNav", "agentChip", "lineStatus"}) {
		QQuickItem *entry = item(name, rail);
		QVERIFY2(entry && entry->isVisible(), name);
		const QRectF box = boxOf(entry);
		QVERIFY2(box.top() >= 0 && box.bottom() <= window_->height(), name);
		// Half a pixel of overlap is allowed for fractional positions in the layout.
		QVERIFY2(box.top() >= above.bottom() - 0.5, name);
		above = box;
		seen << name;
	}
	// The label of the line has to leave at least 4 px free, so it ends at 556 or above in this
	// window.
	QVERIFY(boxOf(item("lineLabel", rail)).bottom() <= window_->height() - 4);
	window_->grabWindow().save(QDir::temp().filePath(QStringLiteral("shell-760-%1-%2.png").arg(language, theme)));

	QQuickItem *dialer = item("dialerPage");
	for (const char *name : {"fieldBox", "keypad", "callButton", "forwardLink", "featuresLink"}) {
		QQuickItem *part = item(name, dialer);
		QVERIFY2(part && part->isVisible(), name);
		QVERIFY2(boxOf(part).bottom() <= window_->height(), name);
	}

	// An outgoing call brings up the calls column, which takes width from the dialer.
	callState("c1", "outgoing", {{"dir", "out"}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// Read after the polish, when the column has its final place; the dialer's parts must end at
	// or left of this edge.
	const qreal column = boxOf(item("callsPanel")).left();
	for (const char *name : {"fieldBox", "keypad", "forwardLink", "featuresLink"})
		QVERIFY2(boxOf(item(name, dialer)).right() <= column, name);
	window_->grabWindow().save(QDir::temp().filePath(QStringLiteral("shell-760-call-%1-%2.png").arg(language, theme)));
}

/* Each rail entry focused from the keyboard, at the smallest size in both
 * languages: its ring stays on the rail and its label and icon stay inside
 * the ring (the French "Boîte vocale" was drawn across it). */
void TestShell::railFocusRingsGoAroundTheirLabels_data()
{
	QTest::addColumn<QString>("language");
	QTest::newRow("English") << "en";
	QTest::newRow("French") << "fr";
}

void TestShell::railFocusRingsGoAroundTheirLabels()
{
	QFETCH(QString, language);
	QVERIFY(showMain());
	core_->setLanguageMode(language);
	window_->resize(760, 560);
	fillTheRail();
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	auto *rail = window_->findChild<QQuickItem *>("rail");
	for (const char *name : {"dialerNav", "contactsNav", "keysNav", "historyNav", "voicemailNav",
				 "messagesNav", "noticesNav", "settingsNav"}) {
		QQuickItem *entry = item(name, rail);
		QVERIFY2(entry && entry->isVisible(), name);
		// The focus reason matters: the ring is meant for focus from the keyboard, and this gives
		// focus as the Tab key would.
		entry->forceActiveFocus(Qt::TabFocusReason);
		QTRY_VERIFY2(shownFocusRing(entry), name);
		QQuickItem *ring = shownFocusRing(entry);
		// border.width is a grouped property; QQmlProperty resolves the dotted name, which
		// QObject::property() doesn't.
		const qreal edge = QQmlProperty::read(ring, "border.width").toReal();
		// The border is taken off all four sides, so a text that touches the line itself also
		// fails.
		const QRectF inside = boxOf(ring).adjusted(edge, edge, -edge, -edge);
		// The label has no name of its own to look up. It is the text item showing the same string
		// as the entry, which tells it from the badge's text; the class is matched by name because
		// its header is private to Qt.
		QQuickItem *label = nullptr;
		for (QQuickItem *text : entry->findChildren<QQuickItem *>())
			if (text->inherits("QQuickText") && text->property("text") == entry->property("text"))
				label = text;
		QVERIFY2(label, name);
		const QRectF box = boxOf(label);
		// The width of the painted text is used, not the item's, since text can be narrower than
		// its item or run out of it. It is taken as centred: around x = 40, a text 50 px wide
		// covers 15 to 65.
		const qreal painted = label->property("contentWidth").toReal();
		const QRectF text(box.center().x() - painted / 2, box.top(), painted,
				  label->property("contentHeight").toReal());
		const QString what = QStringLiteral("%1 \"%2\": text %3..%4, ring inside %5..%6")
					     .arg(name, label->property("text").toString())
					     .arg(text.left()).arg(text.right()).arg(inside.left()).arg(inside.right());
		QVERIFY2(inside.contains(text), qPrintable(what));
		QVERIFY2(inside.contains(boxOf(item("icon", entry))), qPrintable(what));
		QVERIFY2(boxOf(rail).contains(boxOf(ring)), qPrintable(what));
	}
	window_->grabWindow().save(QDir::temp().filePath("shell-rail-focus-" + language + ".png"));
}

/* Do-not-disturb has the rail's colour of its own on the line's dot, over
 * a line that works; a failed line stays red. */
void TestShell::lineDotOfDoNotDisturb_data()
{
	QTest::addColumn<QString>("state");
	QTest::addColumn<bool>("dnd");
	QTest::addColumn<QString>("colour");
	// The last column names a theme colour, not a value. The third row holds the priority: a
	// failed line keeps its danger colour even while do-not-disturb is on.
	QTest::newRow("registered") << "registered" << false << "railSuccess";
	QTest::newRow("registered, do not disturb") << "registered" << true << "railWarning";
	QTest::newRow("failed, do not disturb") << "failed" << true << "railDanger";
}

void TestShell::lineDotOfDoNotDisturb()
{
	QFETCH(QString, state);
	QFETCH(bool, dnd);
	QFETCH(QString, colour);
	QVERIFY(showMain());
	addLine("a", state);
	deliver("dnd.state", {{"active", dnd}, {"mode", dnd ? "on" : "off"}});
	auto *dot = window_->findChild<QQuickItem *>("lineDot");
	QVERIFY(dot);
	// The expected colour is looked up in the theme in force, so the test holds in either
	// appearance and survives a change of the palette. The token is text and becomes a QColor
	// before comparing.
	QCOMPARE(dot->findChild<QQuickItem *>("lineDisc")->property("color").value<QColor>(),
		 QColor(theme_->tokens().value(colour).toString()));
}

// Supplies main(), which runs the slots of TestShell. The include after it brings in the
// meta-object code, needed because classes with Q_OBJECT are declared in a .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
