// The buttons and switches pressed through the accessibility interface, as
// a screen reader presses them: the action ("Press", and "Toggle" for a
// switch) does what a click does; a disabled control offers none.
#include "accessible_action.h"
#include "core_double.h"
#include "screen_test.h"

#include <QAccessible>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* One of each of the program's own buttons and its switch, counting the
 * clicks they get; the disabled ones too. */
const QByteArray controlsQml = R"(Window { width: 400; height: 600
 Column {
  objectName: "column"
  property int clicks: 0
  property int toggles: 0
  IconButton { objectName: "iconButton"; iconName: "phone"; caption: "Call"; onClicked: parent.clicks++ }
  PrimaryButton { objectName: "primaryButton"; text: "Send"; onClicked: parent.clicks++ }
  TextButton { objectName: "textButton"; text: "Copy"; onClicked: parent.clicks++ }
  NavButton { objectName: "navButton"; text: "Keys"; iconName: "keys"; onClicked: parent.clicks++ }
  IconButton { objectName: "offIconButton"; enabled: false; caption: "Off"; onClicked: parent.clicks++ }
  PrimaryButton { objectName: "offPrimaryButton"; enabled: false; text: "Off"; onClicked: parent.clicks++ }
  TextButton { objectName: "offTextButton"; enabled: false; text: "Off"; onClicked: parent.clicks++ }
  NavButton { objectName: "offNavButton"; enabled: false; text: "Off"; onClicked: parent.clicks++ }
  ToggleSwitch { objectName: "switch"; text: "Ring"; onToggled: parent.toggles++ }
  ToggleSwitch { objectName: "offSwitch"; enabled: false; text: "Off"; onToggled: parent.toggles++ }
  PressButton { objectName: "pressButton"; text: "Save"; onClicked: parent.clicks++ }
  PlainButton { objectName: "plainButton"; width: 20; height: 20; onClicked: parent.clicks++ }
  RadioChoice { objectName: "radioChoice"; text: "Ext"; onClicked: parent.clicks++ }
  TickBox { objectName: "tickBox"; text: "Ask"; onClicked: parent.clicks++ }
  TickRow { objectName: "tickRow"; text: "Ann"; onClicked: parent.clicks++ }
  MenuEntry { objectName: "menuEntry"; text: "Delete"; onTriggered: parent.clicks++ }
  ListEntry { objectName: "listEntry"; text: "Link"; onClicked: parent.clicks++ }
 } })";

} // namespace

class TestPressAction : public ScreenTest
{
	Q_OBJECT

private slots:
	void sharedControls_data();
	void sharedControls();
	void switchToggles_data();
	void switchToggles();
	void railEntryOpensItsPage();
	void railEntryKeepsTheKeysOffTheHiddenPage();
	void afterCallCloseCloses();
	void activateWithSulvan();
	void keypadKeyTypes();
};

void TestPressAction::sharedControls_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<int>("clicks");
	for (const char *name : {"iconButton", "primaryButton", "textButton", "navButton", "pressButton",
				 "plainButton", "radioChoice", "tickBox", "tickRow", "menuEntry", "listEntry"})
		QTest::newRow(name) << name << 1;
	for (const char *name : {"offIconButton", "offPrimaryButton", "offTextButton", "offNavButton"})
		QTest::newRow(name) << name << 0;
}

void TestPressAction::sharedControls()
{
	QFETCH(QString, name);
	QFETCH(int, clicks);
	QVERIFY(show(controlsQml));
	/* A disabled control offers nothing to press: it reads as disabled. */
	QCOMPARE(doAccessibleAction(item(name), QAccessibleActionInterface::pressAction()), clicks > 0);
	QCOMPARE(item("column")->property("clicks").toInt(), clicks);
	if (clicks == 0)
		return;
	/* One press in the list a screen reader offers, not the control's
	 * own and the program's both. */
	const QStringList actions =
		QAccessible::queryAccessibleInterface(item(name))->actionInterface()->actionNames();
	QVERIFY2(actions.count(QAccessibleActionInterface::pressAction()) == 1, qPrintable(actions.join(", ")));
}

void TestPressAction::switchToggles_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("action");
	QTest::addColumn<bool>("toggles");
	QTest::newRow("toggled") << "switch" << QAccessibleActionInterface::toggleAction() << true;
	QTest::newRow("pressed") << "switch" << QAccessibleActionInterface::pressAction() << true;
	QTest::newRow("disabled") << "offSwitch" << QAccessibleActionInterface::toggleAction() << false;
}

void TestPressAction::switchToggles()
{
	QFETCH(QString, name);
	QFETCH(QString, action);
	QFETCH(bool, toggles);
	QVERIFY(show(controlsQml));
	QQuickItem *toggle = item(name);
	/* A disabled switch offers nothing to toggle. */
	QCOMPARE(doAccessibleAction(toggle, action), toggles);
	QCOMPARE(toggle->property("checked").toBool(), toggles);
	QCOMPARE(item("column")->property("toggles").toInt(), toggles ? 1 : 0);
	QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(toggle);
	QCOMPARE(bool(iface->state().checked), toggles);
}

/* A rail entry pressed opens its page, as its click does. */
void TestPressAction::railEntryOpensItsPage()
{
	QVERIFY(showMain());
	QVERIFY(doAccessibleAction(item("contactsNav"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(root_->property("page").toInt(), 1);
	QVERIFY(doAccessibleAction(item("settingsNav"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(root_->property("page").toInt(), 3);
}

/* A rail entry pressed keeps the focus where its click does, on the rail:
 * what is typed then never lands in the number field of the keypad left
 * behind. */
void TestPressAction::railEntryKeepsTheKeysOffTheHiddenPage()
{
	QVERIFY(showMain());
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));
	QVERIFY(doAccessibleAction(item("contactsNav"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(window_->activeFocusItem(), item("contactsNav"));
	type("777");
	QVERIFY(doAccessibleAction(item("dialerNav"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(root_->property("page").toInt(), 0);
	QCOMPARE(item("numberField")->property("text").toString(), QString());
}

void TestPressAction::afterCallCloseCloses()
{
	QVERIFY(show("Window { width: 420; height: 800\n"
		     " AfterCallPanel { objectName: 'panel'; anchors.fill: parent } }"));
	QObject *panel = item("panel");
	const QVariantMap row{{"number", "5145550123"}, {"dir", "out"}};
	QMetaObject::invokeMethod(panel, "show", Q_ARG(QVariant, row));
	QCOMPARE(panel->property("number").toString(), QString("5145550123"));
	QVERIFY(doAccessibleAction(item("close"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(panel->property("number").toString(), QString());
}

void TestPressAction::activateWithSulvan()
{
	deliver("core.ready");
	QVERIFY(show("Window { width: 800; height: 760\n"
		     " SetupPage { anchors.fill: parent } }"));
	QVERIFY(doAccessibleAction(item("activateManaged"), QAccessibleActionInterface::pressAction()));
	QCOMPARE(core_->mode(), QString("managed"));
}

/* A key of the dialer's keypad pressed types its character, as its tap
 * does. */
void TestPressAction::keypadKeyTypes()
{
	QVERIFY(show("Window { width: 700; height: 800\n"
		     " DialerPage { objectName: 'dialer'; anchors.fill: parent } }"));
	for (const char *key : {"key5", "key#"})
		QVERIFY(doAccessibleAction(item(key), QAccessibleActionInterface::pressAction()));
	QCOMPARE(item("dialer")->property("number").toString(), QString("5#"));
}

QTEST_MAIN(TestPressAction)
#include "tst_pressaction.moc"
