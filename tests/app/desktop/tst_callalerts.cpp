// The call alerts against the test's own desktop services on a private
// session bus (scripted core): the notification of a ringing call and its
// buttons, its closing when the call stops ringing, and the global answer
// and decline keys through the portal's GlobalShortcuts, refusals
// included.
#include "bus_witness.h"
#include "callalerts.h"
#include "core_double.h"
#include "corebridge.h"
#include "desktop_services.h"
#include "incoming_support.h"
#include "portal.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Incoming::ring;
using Incoming::sent;

namespace {

// The most a test waits for something to come over the bus. The QTRY macros go on as soon as the
// condition holds, so only a failing test takes this long.
constexpr int waitMs = 10000;

// The text must be a whole log line with its level in front, such as "warn notify: no
// notifications"; a part of a line doesn't match.
bool logged(const QString &text)
{
	return TestHome::logTexts().contains(text);
}

} // namespace

// The tests play the desktop as well as the core. tell() gives the desktop services an order
// (press a key, click a notification, refuse a step), said() returns what they recorded under one
// heading, ring() puts a call into the core's model and sent() counts the commands that came back.
// CallAlerts takes the platform's name as an argument, so the Wayland, X11, Windows and macOS
// cases run on one machine.
class TestCallAlerts : public ScriptedTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void portalTrigger_data();
	void portalTrigger();
	void keyTextOfTrigger_data();
	void keyTextOfTrigger();
	void canPlaceWindows_data();
	void canPlaceWindows();
	void shortcutsOffWayland_data();
	void shortcutsOffWayland();
	void notification_data();
	void notification();
	void notifyWithoutServiceFallsBack();
	void buttonsActOnTheirCall_data();
	void buttonsActOnTheirCall();
	void bodyClickRaisesAndLeavesTheCallRinging();
	void otherProgramsNotificationsAreIgnored();
	void notificationClosesWhenTheCallStopsRinging();
	void dismissedNotificationIsForgotten();
	void buttonAndKeyWithinASecondAnswerOnce();
	void portalBindsTheKeys();
	void portalRefusal_data();
	void portalRefusal();
	void portalWithoutGlobalShortcuts();
	void sameKeysSendNothing();
	void clearedKeysKeepTheSession();
	void onlyTheAnswerKey();
	void rebindingInTheDesktopShowsNewKeys();
	void noPortalMeansAppKeys();

private:
	/* The alerts on a Wayland desktop with the portal's session bound. */
	void bindOnWayland(CallAlerts &alerts);

	std::unique_ptr<DesktopServices> desktop_;
	std::unique_ptr<CoreBridge> core_;
};

void TestCallAlerts::init()
{
	ScriptedTest::init();
	// New for each test, since the tests compare whole lists from said() and name notifications by
	// ids that count from 1.
	desktop_ = std::make_unique<DesktopServices>();
	QVERIFY(desktop_->ready());
	core_ = std::make_unique<CoreBridge>();
	QVERIFY(core_->start());
}

void TestCallAlerts::cleanup()
{
	// Undone in the reverse order of init(): the core goes while the services are still there, and
	// the base class comes last.
	core_.reset();
	desktop_.reset();
	ScriptedTest::cleanup();
}

void TestCallAlerts::portalTrigger_data()
{
	QTest::addColumn<QString>("keys");
	QTest::addColumn<QString>("trigger");
	// Modifiers turn to capitals and a letter key to lower case, the form in which the portal
	// takes its triggers.
	QTest::newRow("letters") << "Ctrl+Alt+A" << "CTRL+ALT+a";
	QTest::newRow("decline") << "Ctrl+Alt+R" << "CTRL+ALT+r";
	// Meta is called LOGO in a trigger; a function key keeps its name.
	QTest::newRow("meta and function key") << "Meta+Shift+F9" << "LOGO+SHIFT+F9";
	QTest::newRow("blanks and case") << "ctrl + alt + Space" << "CTRL+ALT+Space";
}

void TestCallAlerts::portalTrigger()
{
	QFETCH(QString, keys);
	QFETCH(QString, trigger);
	// The leading colons pick the free function under test. Without them the name would mean this
	// method.
	QCOMPARE(::portalTrigger(keys), trigger);
}

void TestCallAlerts::keyTextOfTrigger_data()
{
	QTest::addColumn<QString>("description");
	QTest::addColumn<QString>("keys");
	// Descriptions come back from the desktop with the modifiers in angle brackets and are turned
	// into the key text the app shows.
	QTest::newRow("control alt a") << "<Control><Alt>a" << "Ctrl+Alt+A";
	// Words before the first bracket are dropped, and Primary reads as Ctrl.
	QTest::newRow("primary in a sentence") << "Press <Primary><Shift>F5" << "Ctrl+Shift+F5";
	QTest::newRow("super space") << "<Super>space" << "Super+space";
	// A modifier that isn't known is kept, in lower case, rather than lost; the key itself still
	// gets its capital.
	QTest::newRow("unknown modifier") << "<Hyper>x" << "hyper+X";
	// Without brackets there is nothing to take apart, so the text stays as it is.
	QTest::newRow("no brackets") << "Ctrl+Alt+A" << "Ctrl+Alt+A";
	QTest::newRow("empty") << "" << "";
}

void TestCallAlerts::keyTextOfTrigger()
{
	QFETCH(QString, description);
	QFETCH(QString, keys);
	QCOMPARE(::keyTextOfTrigger(description), keys);
}

void TestCallAlerts::canPlaceWindows_data()
{
	QTest::addColumn<QString>("platform");
	QTest::addColumn<bool>("can");
	QTest::newRow("wayland") << "wayland" << false;
	// Both Wayland platform names must count: Wayland doesn't let a program choose where its
	// top-level windows stand.
	QTest::newRow("wayland-egl") << "wayland-egl" << false;
	QTest::newRow("xcb") << "xcb" << true;
	QTest::newRow("windows") << "windows" << true;
	QTest::newRow("cocoa") << "cocoa" << true;
}

void TestCallAlerts::canPlaceWindows()
{
	QFETCH(QString, platform);
	QFETCH(bool, can);
	CallAlerts alerts(core_.get(), platform);
	QCOMPARE(alerts.canPlaceWindows(), can);
}

void TestCallAlerts::shortcutsOffWayland_data()
{
	QTest::addColumn<QString>("platform");
	QTest::addColumn<QString>("state");
	QTest::newRow("X11 keeps off") << "xcb" << "off";
	QTest::newRow("Windows keeps off") << "windows" << "off";
	// The state isn't the same off Wayland: X11 and Windows stay "off", while macOS reports "app",
	// the state that Wayland falls back to without a usable portal.
	QTest::newRow("macOS in the app") << "cocoa" << "app";
}

void TestCallAlerts::shortcutsOffWayland()
{
	QFETCH(QString, platform);
	QFETCH(QString, state);
	CallAlerts alerts(core_.get(), platform);
	QSignalSpy keys(&alerts, &CallAlerts::keysChanged);
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	QCOMPARE(alerts.shortcutState(), state);
	QCOMPARE(alerts.answerKeys(), QString("Ctrl+Alt+A"));
	QCOMPARE(alerts.declineKeys(), QString("Ctrl+Alt+R"));
	// Both keys change in one call and give one signal, not one for each.
	QCOMPARE(keys.count(), 1);
	// No portal session was asked for: that path belongs to Wayland.
	QVERIFY(desktop_->said("session").isEmpty());
}

void TestCallAlerts::notification_data()
{
	QTest::addColumn<QString>("who");
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("summary");
	QTest::addColumn<QString>("body");
	QTest::newRow("name and number") << "Ann Lee" << "5145550100"
					 << "Incoming call: Ann Lee" << "5145550100";
	// When the name is the number itself, the body stays empty so that the number isn't shown
	// twice.
	QTest::newRow("the number as name") << "5145550100" << "5145550100"
					    << "Incoming call: 5145550100" << "";
	QTest::newRow("nobody") << "" << "" << "Incoming call: " << "";
}

void TestCallAlerts::notification()
{
	QFETCH(QString, who);
	QFETCH(QString, number);
	QFETCH(QString, summary);
	QFETCH(QString, body);
	CallAlerts alerts(core_.get(), "xcb");
	// The call rings in the model first, since the notification's life is tied to the ringing of
	// its call.
	ring("c1");
	QVERIFY(alerts.notify("c1", who, number));
	/* Expire time 0: it stays until it is closed. */
	QCOMPARE(desktop_->notifications(), QStringList{"1\t" + summary + "\t" + body + "\t0"});
	// The actions are pairs of key and label. The key, such as "answer", is what comes back when a
	// button is pressed; the label is what the user reads.
	QCOMPARE(desktop_->said("detail"),
		 QStringList{"1\tanswer,Answer,decline,Decline\t2\tcall.incoming\tcom.sulvan.ilo"});
}

void TestCallAlerts::notifyWithoutServiceFallsBack()
{
	// Notifications are switched off before the alerts try. notify() then returns false, which
	// tells its caller to show the call in another way.
	QVERIFY(desktop_->tell("notify off"));
	CallAlerts alerts(core_.get(), "xcb");
	ring("c1");
	QVERIFY(!alerts.notify("c1", "Ann Lee", "5145550100"));
	QVERIFY(logged("warn notify: no notifications"));
}

void TestCallAlerts::buttonsActOnTheirCall_data()
{
	QTest::addColumn<QString>("action");
	QTest::addColumn<QString>("command");
	QTest::newRow("answer") << "answer" << "call.answer";
	QTest::newRow("decline") << "decline" << "call.hangup";
}

void TestCallAlerts::buttonsActOnTheirCall()
{
	QFETCH(QString, action);
	QFETCH(QString, command);
	CallAlerts alerts(core_.get(), "xcb");
	ring("c1");
	ring("c2");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	QVERIFY(alerts.notify("c2", "Bob", "5145550101"));
	// The desktop numbers the notifications in order, so 2 belongs to c2. c1 rings as well and
	// came first: a button must act on its own call, not on the first one ringing.
	QVERIFY(desktop_->tell("action 2 " + action));
	QTRY_COMPARE_WITH_TIMEOUT(sent(command), 1, waitMs);
	QCOMPARE(CoreDouble::lastCommand(command).value("call").toString(), QString("c2"));
	if (action == "decline")
		QCOMPARE(CoreDouble::lastCommand(command).value("code").toInt(), 486);
	/* Its notification is closed; the other call's stays. */
	QTRY_COMPARE_WITH_TIMEOUT(desktop_->said("closed"), QStringList{"2"}, waitMs);
	QVERIFY(logged("info alerts: " + action + " c2"));
}

void TestCallAlerts::bodyClickRaisesAndLeavesTheCallRinging()
{
	CallAlerts alerts(core_.get(), "xcb");
	QSignalSpy raise(core_.get(), &CoreBridge::raiseRequested);
	ring("c1");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	QVERIFY(desktop_->tell("click 1"));
	QTRY_COMPARE_WITH_TIMEOUT(raise.count(), 1, waitMs);
	// The sum covers both commands: a click on the body may neither answer nor decline.
	QCOMPARE(sent("call.answer") + sent("call.hangup"), 0);
	QVERIFY(desktop_->said("closed").isEmpty());
}

void TestCallAlerts::otherProgramsNotificationsAreIgnored()
{
	CallAlerts alerts(core_.get(), "xcb");
	QSignalSpy raise(core_.get(), &CoreBridge::raiseRequested);
	ring("c1");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	// The only notification of these alerts has the id 1. Action signals on the bus reach every
	// listener, so the id is what tells the own ones apart.
	QVERIFY(desktop_->tell("action 7 answer"));
	QVERIFY(desktop_->tell("click 7"));
	/* The bus delivers in order: once the own notification's click is
	 * seen, the foreign ones were ignored. */
	QVERIFY(desktop_->tell("click 1"));
	QTRY_COMPARE_WITH_TIMEOUT(raise.count(), 1, waitMs);
	QCOMPARE(sent("call.answer"), 0);
}

void TestCallAlerts::notificationClosesWhenTheCallStopsRinging()
{
	CallAlerts alerts(core_.get(), "xcb");
	ring("c1");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	// The same call id with a new state changes the call in the model, and the alerts close its
	// notification without being asked.
	ring("c1", "established");
	QTRY_COMPARE_WITH_TIMEOUT(desktop_->said("closed"), QStringList{"1"}, waitMs);
	/* Forgotten: a later change of the model closes nothing more. A
	 * closing would have reached the desktop before the next call's
	 * notification. */
	ring("c1", "established", "Ann");
	ring("c2");
	QVERIFY(alerts.notify("c2", "Bob Ray", "5145550101"));
	QTRY_COMPARE_WITH_TIMEOUT(desktop_->said("notify").size(), 2, waitMs);
	QCOMPARE(desktop_->said("closed").size(), 1);
}

void TestCallAlerts::dismissedNotificationIsForgotten()
{
	/* Subscribed to the bus with the alerts. */
	BusWitness clicks(Portal::notifyPath(), Portal::notifyInterface(), "ActionInvoked");
	CallAlerts alerts(core_.get(), "xcb");
	ring("c1");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	QVERIFY(desktop_->tell("dismiss 1"));
	/* The dismissal reaches the alerts before this click does. */
	QSignalSpy raise(core_.get(), &CoreBridge::raiseRequested);
	QVERIFY(desktop_->tell("click 1"));
	// A click that is ignored leaves nothing to wait for, so the wait is on the witness: once it
	// has the signal, the alerts have had it too, and the count of 0 below means something.
	QTRY_VERIFY_WITH_TIMEOUT(clicks.received({1u, QString("default")}), waitMs);
	QCOMPARE(raise.count(), 0);
	ring("c1", "established");
	/* A closing would have reached the desktop before the next call's
	 * notification. */
	ring("c2");
	QVERIFY(alerts.notify("c2", "Bob Ray", "5145550101"));
	QTRY_COMPARE_WITH_TIMEOUT(desktop_->said("notify").size(), 2, waitMs);
	QVERIFY(desktop_->said("closed").isEmpty());
	QCOMPARE(sent("call.answer") + sent("call.hangup"), 0);
}

void TestCallAlerts::bindOnWayland(CallAlerts &alerts)
{
	// The portal answers over the bus, so the keys aren't bound yet when this returns. Tests that
	// press a key must wait for "global" first.
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("global"), waitMs);
}

void TestCallAlerts::buttonAndKeyWithinASecondAnswerOnce()
{
	/* Subscribed to the bus with the alerts. */
	BusWitness clicks(Portal::notifyPath(), Portal::notifyInterface(), "ActionInvoked");
	CallAlerts alerts(core_.get(), "wayland");
	bindOnWayland(alerts);
	ring("c1");
	QVERIFY(alerts.notify("c1", "Ann Lee", "5145550100"));
	// The button and the global key follow each other directly, both for c1, as when a user does
	// both in haste.
	QVERIFY(desktop_->tell("action 1 answer"));
	QVERIFY(desktop_->tell("press answer"));
	QTRY_COMPARE_WITH_TIMEOUT(sent("call.answer"), 1, waitMs);
	/* Both reached the alerts (the bus keeps their order); only one
	 * answer went out. */
	QSignalSpy raise(core_.get(), &CoreBridge::raiseRequested);
	// Nothing has moved c1 on in the model, so it still counts as ringing. Only the alerts' own
	// memory of having just acted on it can hold back this decline.
	QVERIFY(desktop_->tell("press decline"));
	// Sent last as a marker: when the witness has this click, the key presses before it have been
	// delivered.
	QVERIFY(desktop_->tell("click 1"));
	QTRY_VERIFY_WITH_TIMEOUT(clicks.received({1u, QString("default")}), waitMs);
	QCOMPARE(sent("call.answer"), 1);
	QCOMPARE(sent("call.hangup"), 0);
}

void TestCallAlerts::portalBindsTheKeys()
{
	// Sets what the desktop will report for the bound keys. It has to be told before
	// setShortcuts() starts the binding.
	QVERIFY(desktop_->tell("describe answer <Control><Alt>a"));
	QVERIFY(desktop_->tell("describe decline <Control><Alt>r"));
	CallAlerts alerts(core_.get(), "wayland");
	QSignalSpy states(&alerts, &CallAlerts::shortcutStateChanged);
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	// Checked without a wait: the state turns "pending" inside the call, before an answer can come
	// in.
	QCOMPARE(alerts.shortcutState(), QString("pending"));
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("global"), waitMs);
	// The two changes are to "pending" and then to "global".
	QCOMPARE(states.count(), 2);
	QCOMPARE(desktop_->said("register"), QStringList{"com.sulvan.ilo"});
	// Both keys go out in one binding, already in the portal's trigger form.
	QCOMPARE(desktop_->said("bind"), QStringList{"answer=CTRL+ALT+a;decline=CTRL+ALT+r"});
	QCOMPARE(alerts.answerKeys(), QString("Ctrl+Alt+A"));
	QCOMPARE(alerts.declineKeys(), QString("Ctrl+Alt+R"));
	QVERIFY(logged("info alerts: global shortcuts bound"));
	// These names come from the descriptions given above, turned from <Control><Alt>a into
	// Ctrl+Alt+A.
	QVERIFY(logged("info alerts: the desktop bound Ctrl+Alt+A / Ctrl+Alt+R"));

	/* The bound keys act on the first ringing call. */
	ring("c1");
	ring("c2");
	QVERIFY(desktop_->tell("press decline"));
	QTRY_COMPARE_WITH_TIMEOUT(sent("call.hangup"), 1, waitMs);
	QCOMPARE(CoreDouble::lastCommand("call.hangup").value("call").toString(), QString("c1"));
}

void TestCallAlerts::portalRefusal_data()
{
	QTest::addColumn<QString>("step");
	QTest::newRow("binding cancelled") << "bind";
	QTest::newRow("session refused") << "session";
}

void TestCallAlerts::portalRefusal()
{
	QFETCH(QString, step);
	// The number is the response the desktop gives at that step; it turns up again in the warning
	// below.
	QVERIFY(desktop_->tell("refuse " + step + " 1"));
	CallAlerts alerts(core_.get(), "wayland");
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("app"), waitMs);
	QVERIFY(logged("warn alerts: portal " + step + " refused (1)"));
	/* The in-app keys still hold the wanted keys, and the screens name them. */
	QCOMPARE(alerts.answerKeys(), QString("Ctrl+Alt+A"));
	QCOMPARE(alerts.declineKeys(), QString("Ctrl+Alt+R"));
}

void TestCallAlerts::portalWithoutGlobalShortcuts()
{
	QVERIFY(desktop_->tell("shortcuts off"));
	CallAlerts alerts(core_.get(), "wayland");
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("app"), waitMs);
	// A portal that lacks the interface is logged as a failure of the session step, apart from a
	// refusal, which carries a response number.
	QVERIFY(logged("warn alerts: portal session failed (no GlobalShortcuts)"));
	QCOMPARE(alerts.answerKeys(), QString("Ctrl+Alt+A"));
}

void TestCallAlerts::sameKeysSendNothing()
{
	CallAlerts alerts(core_.get(), "wayland");
	bindOnWayland(alerts);
	// Made after the binding, so it counts only what the second, identical setShortcuts() causes.
	QSignalSpy keys(&alerts, &CallAlerts::keysChanged);
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	QCOMPARE(alerts.shortcutState(), QString("global"));
	// One more exchange with the desktop before the count is read, so that a session asked for by
	// mistake has had time to show.
	QVERIFY(desktop_->tell("scheme 0"));
	// The one session is the one from bindOnWayland().
	QCOMPARE(desktop_->said("session").size(), 1);
	QCOMPARE(keys.count(), 0);
}

void TestCallAlerts::clearedKeysKeepTheSession()
{
	CallAlerts alerts(core_.get(), "wayland");
	bindOnWayland(alerts);
	// Kept to check further down that the close names this very session.
	const QString session = desktop_->said("session").constFirst();
	// Clearing changes the state and the key texts at once but sends nothing to the portal.
	alerts.setShortcuts("", "");
	QCOMPARE(alerts.shortcutState(), QString("off"));
	QCOMPARE(alerts.answerKeys(), QString());
	QCOMPARE(alerts.declineKeys(), QString());
	/* The session stays open and its keys still act. */
	ring("c1");
	QVERIFY(desktop_->tell("press answer"));
	QTRY_COMPARE_WITH_TIMEOUT(sent("call.answer"), 1, waitMs);
	QVERIFY(desktop_->said("close").isEmpty());
	/* The next binding closes it first. */
	alerts.setShortcuts("Ctrl+Alt+B", "");
	// The state was "off" before, so "global" can only come from the new binding.
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("global"), waitMs);
	QCOMPARE(desktop_->said("close"), QStringList{session});
	// The program registers with the portal once; a second binding opens a new session without
	// registering again.
	QCOMPARE(desktop_->said("register").size(), 1);
}

void TestCallAlerts::onlyTheAnswerKey()
{
	CallAlerts alerts(core_.get(), "wayland");
	// An empty key means that the action isn't wanted. It is left out of the binding instead of
	// being sent without a trigger.
	alerts.setShortcuts("Ctrl+Alt+A", "");
	QTRY_COMPARE_WITH_TIMEOUT(alerts.shortcutState(), QString("global"), waitMs);
	QCOMPARE(desktop_->said("bind"), QStringList{"answer=CTRL+ALT+a"});
	QCOMPARE(alerts.declineKeys(), QString());
}

void TestCallAlerts::rebindingInTheDesktopShowsNewKeys()
{
	CallAlerts alerts(core_.get(), "wayland");
	bindOnWayland(alerts);
	QSignalSpy keys(&alerts, &CallAlerts::keysChanged);
	// The user picks another key in the desktop's own settings. The alerts hear of it from the
	// portal and show the desktop's key in place of the one they asked for.
	QVERIFY(desktop_->tell("rebind answer <Super>space"));
	QTRY_COMPARE_WITH_TIMEOUT(alerts.answerKeys(), QString("Super+space"), waitMs);
	QCOMPARE(keys.count(), 1);
	QCOMPARE(alerts.shortcutState(), QString("global"));
}

void TestCallAlerts::noPortalMeansAppKeys()
{
	// The services go before the alerts are made, while the core stays. Resetting the empty
	// pointer again in cleanup() does nothing.
	desktop_.reset();
	CallAlerts alerts(core_.get(), "wayland");
	alerts.setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	// No wait is needed: with nobody to ask, the state is settled when setShortcuts() returns.
	QCOMPARE(alerts.shortcutState(), QString("app"));
	QCOMPARE(alerts.answerKeys(), QString("Ctrl+Alt+A"));
}

QTEST_MAIN(TestCallAlerts)
#include "tst_callalerts.moc"
