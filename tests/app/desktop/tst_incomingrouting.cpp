// How the main window presents a ringing call (scripted core, offscreen
// 1920x1080 screen, the test's desktop services on a private session
// bus): a notification, the popup process (a script playing it), or its
// own incoming windows in the middle or the corner, stacked and reusing
// freed places; and the application-wide answer and decline keys.
#include "callalerts.h"
#include "core_double.h"
#include "desktop_services.h"
#include "incoming_support.h"
#include "incomingpopup.h"
#include "screen_test.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Incoming::contents;
using Incoming::ring;

namespace {

constexpr int waitMs = 10000;

/* The open incoming windows by call. */
QHash<QString, QQuickWindow *> incomingWindows()
{
	QHash<QString, QQuickWindow *> found;
	// The incoming windows are known by their "callId" property; a window without it, or with an
	// empty one, is passed over.
	for (QWindow *w : QGuiApplication::topLevelWindows()) {
		const QString call = w->property("callId").toString();
		// A closed window can stay in the list until it is deleted, so a hidden one doesn't count
		// as open.
		if (!call.isEmpty() && w->isVisible())
			found.insert(call, qobject_cast<QQuickWindow *>(w));
	}
	return found;
}

// A call without a window gives (-1, -1), which is none of the places the tests expect, so the
// comparison fails instead of following a null pointer.
QPoint at(const QString &call)
{
	QQuickWindow *w = incomingWindows().value(call);
	return w ? w->position() : QPoint(-1, -1);
}

} // namespace

// The tests ring calls in the core's model and look at where each one turns up: in a notification,
// in the popup's input or in a window of the app. The main window reaches the alerts and the popup
// by the names createMain() gives them, so both must exist before it is made and outlive it.
class TestIncomingRouting : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void middleWindowsStackAndReuseTheirPlaces();
	void placement_data();
	void placement();
	void tallerWindowsStackByTheirHeight();
	void notificationShownOpensNoWindow();
	void noNotificationGivesACornerWindow();
	void popupShowsRefreshesAndWithdraws();
	void popupAnswers();
	void keysActOnTheFirstRingingCall_data();
	void keysActOnTheFirstRingingCall();
	void keysFollowTheSettings();
	void mainWindowStaysHidden();

private:
	QQuickWindow *createMain(const QString &platform = QStringLiteral("xcb"),
				 bool minimized = false);
	QString popupScript(const QString &body) const
	{
		return Incoming::script(dir_->path(), "popup.sh", body);
	}

	std::unique_ptr<QTemporaryDir> dir_;
	std::unique_ptr<CallAlerts> alerts_;
	std::unique_ptr<IncomingPopup> popup_;
};

void TestIncomingRouting::init()
{
	ScreenTest::init();
	dir_ = std::make_unique<QTemporaryDir>();
}

void TestIncomingRouting::cleanup()
{
	for (QQuickWindow *w : incomingWindows())
		w->close();
	// The main window goes before the alerts and the popup, since its context still points at
	// both. The base class comes last because the alerts were given its core.
	dropRoot();
	popup_.reset();
	alerts_.reset();
	ScreenTest::cleanup();
}

QQuickWindow *TestIncomingRouting::createMain(const QString &platform, bool minimized)
{
	alerts_ = std::make_unique<CallAlerts>(core_.get(), platform);
	// A test that wants a popup puts its own here before it calls this. The others get one that is
	// switched off, so that the app's own windows are used.
	if (!popup_)
		popup_ = std::make_unique<IncomingPopup>(QStringLiteral("/nonexistent"), false);
	// The context is filled before the base class makes the main window, which looks these names
	// up.
	setContext("Alerts", alerts_.get());
	setContext("X11Popup", popup_.get());
	setContext("startMinimized", minimized);
	ScreenTest::createMain();
	return window_;
}

void TestIncomingRouting::middleWindowsStackAndReuseTheirPlaces()
{
	QVERIFY(createMain());
	ring("c1");
	ring("c2");
	ring("c3");
	QCOMPARE(incomingWindows().value("c1")->size(), QSize(340, 150));
	// On the 1920x1080 screen a window of 340x150 stands at x = (1920 - 340) / 2 = 790 and y =
	// (1080 - 150) / 3 = 310.
	QCOMPARE(at("c1"), QPoint(790, 310));
	// The step is the window's height of 150 and a gap of 12.
	QCOMPARE(at("c2"), QPoint(790, 310 + 162));
	QCOMPARE(at("c3"), QPoint(790, 310 + 2 * 162));
	/* The first stops ringing: its window goes, and a fourth call takes
	 * its place while the others stay where they are. */
	ring("c1", "established");
	QVERIFY(!incomingWindows().contains("c1"));
	// The new call comes last in the model but fills the first free place from the top, at 310,
	// not the one below c3.
	ring("c4");
	QCOMPARE(at("c4"), QPoint(790, 310));
	QCOMPARE(at("c2"), QPoint(790, 472));
	QCOMPARE(at("c3"), QPoint(790, 634));
}

void TestIncomingRouting::placement_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QString>("platform");
	QTest::addColumn<QPoint>("first");
	QTest::addColumn<QPoint>("second");
	// The margin is 24: x = 1920 - 340 - 24 = 1556, y = 24, and the second window is one step of
	// 162 lower, at 186.
	QTest::newRow("corner") << "window_corner" << "xcb" << QPoint(1556, 24) << QPoint(1556, 186);
	// The corner can't be had on this platform, so the places are those of the middle.
	QTest::newRow("corner where windows can't be placed")
		<< "window_corner" << "wayland" << QPoint(790, 310) << QPoint(790, 472);
	// A mode that isn't known falls back to the middle, so a call is still shown.
	QTest::newRow("unknown mode") << "somewhere" << "xcb" << QPoint(790, 310) << QPoint(790, 472);
	QTest::newRow("middle") << "window_center" << "xcb" << QPoint(790, 310) << QPoint(790, 472);
}

void TestIncomingRouting::placement()
{
	QFETCH(QString, mode);
	QFETCH(QString, platform);
	QFETCH(QPoint, first);
	QFETCH(QPoint, second);
	QVERIFY(createMain(platform));
	// Set after the main window exists, so the mode must be read when a call rings, not once at
	// the start.
	coreSettings({{"ui.incoming_call", mode}});
	ring("c1");
	ring("c2");
	QCOMPARE(at("c1"), first);
	QCOMPARE(at("c2"), second);
}

/* Taller cards make taller windows: the next one stands below the whole
 * of the one above, never over it. */
void TestIncomingRouting::tallerWindowsStackByTheirHeight()
{
	QVERIFY(createMain());
	// With keys set and a caller's name the card grows past the 150 seen in the other tests.
	alerts_->setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	ring("c1", "incoming", "Ann Lee");
	ring("c2", "incoming", "Bob Roy");
	// The height is read from the window rather than written down here, because it isn't the same
	// for every card.
	const int h = incomingWindows().value("c1")->height();
	QVERIFY(h > 150);
	// The same rule as for the small window, with its real height: at 180 the first would stand at
	// 300 and the second at 300 + 180 + 12 = 492.
	QCOMPARE(at("c1"), QPoint(790, (1080 - h) / 3));
	QCOMPARE(at("c2"), QPoint(790, (1080 - h) / 3 + h + 12));
}

void TestIncomingRouting::notificationShownOpensNoWindow()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(createMain());
	coreSettings({{"ui.incoming_call", "notification"}});
	ring("c1", "incoming", "Ann Lee");
	/* In the interface's language, which the settings just applied. */
	const QString summary = QCoreApplication::translate("CallAlerts", "Incoming call: %1").arg("Ann Lee");
	QCOMPARE(desktop.notifications(), QStringList{"1\t" + summary + "\t5145550100\t0"});
	QVERIFY(incomingWindows().isEmpty());
}

void TestIncomingRouting::noNotificationGivesACornerWindow()
{
	// No desktop services run here, so the notification can't be shown. The fallback is the
	// corner, near where a notification would be, and not the middle.
	QVERIFY(createMain());
	coreSettings({{"ui.incoming_call", "notification"}});
	ring("c1");
	QCOMPARE(at("c1"), QPoint(1556, 24));
}

void TestIncomingRouting::popupShowsRefreshesAndWithdraws()
{
	const QString in = dir_->filePath("in");
	// Set before createMain(), which keeps a popup it finds. The script copies its input to the
	// file.
	popup_ = std::make_unique<IncomingPopup>(popupScript("cat > '" + in + "'"), true);
	QVERIFY(createMain());
	alerts_->setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	ring("c1", "incoming", "Ann Lee");
	// The popup took the call, so the app opens no window besides it.
	QVERIFY(incomingWindows().isEmpty());
	/* A place known later is sent again; a call no longer ringing is
	 * withdrawn. */
	CoreDouble::deliver(QJsonObject{{"ev", "places.changed"}});
	ring("c1", "established", "Ann Lee");
	// The language and the darkness are taken from the running app, so the expected line holds
	// under any of them.
	const QJsonObject show{{"call", "c1"}, {"display", "Ann Lee"}, {"number", "5145550100"},
			       {"place", ""}, {"mode", "window_center"},
			       {"keys", "Ctrl+Alt+A answers  ·  Ctrl+Alt+R declines"},
			       {"lang", core_->language()}, {"dark", theme_->dark()}};
	const QByteArray showLine = QJsonDocument(QJsonObject{{"show", show}}).toJson(QJsonDocument::Compact);
	// The place is still empty at the refresh, so the second show line is the same as the first.
	// The withdrawal follows as a close.
	const QByteArray expected = showLine + '\n' + showLine + "\n{\"close\":\"c1\"}\n";
	popup_.reset(); /* ends the popup's input */
	QTRY_COMPARE_WITH_TIMEOUT(contents(in), expected, waitMs);
}

void TestIncomingRouting::popupAnswers()
{
	// The script reads one line before it answers, so the reply can't come before the call was
	// shown to it.
	popup_ = std::make_unique<IncomingPopup>(
		popupScript("read line\necho '{\"answer\":\"c1\"}'\ncat > /dev/null"), true);
	QVERIFY(createMain());
	ring("c1", "incoming", "Ann Lee");
	QTRY_COMPARE_WITH_TIMEOUT(countOf("call.answer"), 1, waitMs);
	QCOMPARE(CoreDouble::lastCommand("call.answer").value("call").toString(), QString("c1"));
	QVERIFY(incomingWindows().isEmpty());
}

void TestIncomingRouting::keysActOnTheFirstRingingCall_data()
{
	QTest::addColumn<int>("key");
	QTest::addColumn<QString>("command");
	QTest::newRow("answer") << int(Qt::Key_A) << "call.answer";
	QTest::newRow("decline") << int(Qt::Key_R) << "call.hangup";
}

void TestIncomingRouting::keysActOnTheFirstRingingCall()
{
	QFETCH(int, key);
	QFETCH(QString, command);
	QQuickWindow *main = createMain();
	QVERIFY(main);
	// The keys act through the active window, so the test waits for that before it types.
	QVERIFY(QTest::qWaitForWindowActive(main));
	/* Nothing rings: the key does nothing. */
	QTest::keyClick(main, Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
	QCOMPARE(countOf(command), 0);
	ring("c1");
	ring("c2");
	// The windows of the two calls may have taken the focus, so the main window is made active
	// again before the key is pressed.
	main->requestActivate();
	QVERIFY(QTest::qWaitForWindowActive(main));
	QTest::keyClick(main, Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
	QCOMPARE(countOf(command), 1);
	QCOMPARE(CoreDouble::lastCommand(command).value("call").toString(), QString("c1"));
}

void TestIncomingRouting::keysFollowTheSettings()
{
	QQuickWindow *main = createMain();
	QVERIFY(main);
	QVERIFY(QTest::qWaitForWindowActive(main));
	ring("c1");
	main->requestActivate();
	QVERIFY(QTest::qWaitForWindowActive(main));
	// An empty setting takes the key away: the default that answers in the test above must now do
	// nothing.
	coreSettings({{"ui.answer_shortcut", ""}});
	QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
	QCOMPARE(countOf("call.answer"), 0);
	// The new key replaces the default. The count runs on through the test, so it stays 0 for the
	// old key and becomes 1 only with the new one.
	coreSettings({{"ui.answer_shortcut", "Ctrl+Shift+Y"}});
	QTest::keyClick(main, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
	QCOMPARE(countOf("call.answer"), 0);
	QTest::keyClick(main, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
	QCOMPARE(countOf("call.answer"), 1);
}

void TestIncomingRouting::mainWindowStaysHidden()
{
	// Started minimized, the main window is hidden. The call's window has to appear by itself
	// without bringing the main one up.
	QQuickWindow *main = createMain(QStringLiteral("xcb"), true);
	QVERIFY(main);
	ring("c1", "incoming", "Ann Lee");
	QVERIFY(incomingWindows().contains("c1"));
	QVERIFY(!main->isVisible());
}

QTEST_MAIN(TestIncomingRouting)
#include "tst_incomingrouting.moc"
