// Where the keyboard's focus goes as the screens change under it, in
// French at the window's default size: a page left from one of its own
// controls ("Open diagnostics", the diagnostics' way back) hands the focus
// to the page shown, and a new step of the audio assistant ("Yes", "Back")
// takes it, never leaving it on a control that went; a control that hides
// itself or its panel hands it to the control that takes its place; and a
// scrolling page or dialog brings each control that Tab reaches into view.
#include "core_double.h"
#include "screen_test.h"
#include "tab_walk.h"

#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* Whether the whole item shows: inside its window and inside every
 * clipping view around it (a pixel of rounding aside). */
bool shownWhole(const QQuickItem *item)
{
	const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
				   .adjusted(1, 1, -1, -1);
	QRectF view(0, 0, item->window()->width(), item->window()->height());
	for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
		if (up->clip())
			view &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
	return view.contains(box);
}

/* The focused item, where it is and whether it shows, for a message. */
QString describe(const QQuickItem *item)
{
	if (!item)
		return QStringLiteral("<nothing>");
	const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
	return QStringLiteral("%1 (%2) at %3,%4 %5x%6%7")
		.arg(item->objectName(), item->metaObject()->className())
		.arg(box.x())
		.arg(box.y())
		.arg(box.width())
		.arg(box.height())
		.arg(item->isVisible() ? QString() : QStringLiteral(", hidden"));
}

QJsonObject device(const QString &name)
{
	return {{"driver", "pulse"}, {"name", name}, {"description", "Device " + name},
		{"default", name == "a"}, {"muted", false}};
}

} // namespace

class TestFocusFollows : public ScreenTest
{
	Q_OBJECT

private slots:
	void pageLeftByItsControlHandsTheFocusOn();
	void assistantStepTakesTheFocus();
	void aControlThatHidesHandsTheFocusOn_data();
	void aControlThatHidesHandsTheFocusOn();
	void tabBringsEachStopIntoView_data();
	void tabBringsEachStopIntoView();

private:
	/* The main window in French at its default size. */
	bool showFrenchMain();
	/* Tab until the item of that name has the focus; false when it never
	 * does. */
	bool tabTo(const QString &name, int max = 80);
	/* The focus lies on a shown control under the item of that name. */
	bool focusShownUnder(const QString &name) const;
	QObject *setup() const
	{
		return engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	}
	/* The audio assistant open over a window of that height, on its
	 * first step, with two outputs and a microphone: started as how
	 * says ("start", or "offerIfDue" as on a first start). */
	bool openAssistant(int height, const char *how = "start");
	/* The assistant's start (how) and the devices that it lists. */
	void startAssistant(const char *how);
	/* Shows the screen of that case with the focus from the keys on the
	 * control that hides (see aControlThatHidesHandsTheFocusOn); false
	 * when it can't. */
	bool focusOnHidingControl(const QString &screen, const QString &control);
};

bool TestFocusFollows::showFrenchMain()
{
	if (!showMain())
		return false;
	core_->setLanguageMode("fr");
	window_->resize(1040, 680);
	return QQuickTest::qWaitForPolish(window_);
}

bool TestFocusFollows::tabTo(const QString &name, int max)
{
	for (int i = 0; i < max; ++i) {
		QQuickItem *focused = window_->activeFocusItem();
		if (focused && focused->objectName() == name)
			return true;
		QTest::keyClick(window_, Qt::Key_Tab);
	}
	return false;
}

bool TestFocusFollows::focusShownUnder(const QString &name) const
{
	QQuickItem *focused = window_->activeFocusItem();
	return focused && focused->isVisible() && isUnder(focused, item(name)) && shownWhole(focused);
}

bool TestFocusFollows::openAssistant(int height, const char *how)
{
	if (!show("import QtQuick\nimport SvIlo\nWindow { width: 1040; height: " + QByteArray::number(height) +
		  "; visible: true\n  AudioAssistant {} }"))
		return false;
	core_->setLanguageMode("fr");
	startAssistant(how);
	return QTest::qWaitFor([this] { return item("nextButton") && item("nextButton")->isVisible(); }, 20000);
}

void TestFocusFollows::startAssistant(const char *how)
{
	QMetaObject::invokeMethod(setup(), how);
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"outputs", QJsonArray{device("a"), device("b")}},
						 {"inputs", QJsonArray{device("m")}},
						 {"selected", QJsonObject{}}}}});
}

/* "Open diagnostics" pressed with Space: the diagnostics page's first
 * control takes the focus (the next Tab goes on from there), and its way
 * back hands it to the settings page. */
void TestFocusFollows::pageLeftByItsControlHandsTheFocusOn()
{
	QVERIFY(showFrenchMain());
	root_->setProperty("page", 3);
	QVERIFY(tabTo("openDiagnostics"));
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(root_->property("page").toInt(), 4);
	QTRY_VERIFY2(focusShownUnder("diagnosticsPage"), qPrintable(describe(window_->activeFocusItem())));
	QQuickItem *first = window_->activeFocusItem();
	QCOMPARE(first->objectName(), QString("backButton"));
	QTest::keyClick(window_, Qt::Key_Tab);
	QVERIFY2(focusShownUnder("diagnosticsPage"), qPrintable(describe(window_->activeFocusItem())));

	QVERIFY(tabTo("backButton"));
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(root_->property("page").toInt(), 3);
	QTRY_VERIFY2(focusShownUnder("settingsPage"), qPrintable(describe(window_->activeFocusItem())));
}

/* "Yes" to the ring and "Back", pressed with Space: each new step's first
 * control has the focus, and the next Tab stays in the assistant. */
void TestFocusFollows::assistantStepTakesTheFocus()
{
	QVERIFY(openAssistant(680));
	QMetaObject::invokeMethod(setup(), "toggleRing");
	/* The ring played to its end (while it rings, Space silences it). */
	deliver("audio.ring_test", {{"done", true}});
	QTRY_VERIFY(item("yesButton") && item("yesButton")->isVisible());
	QVERIFY(tabTo("yesButton", 20));
	QTest::keyClick(window_, Qt::Key_Space);
	QTRY_COMPARE(setup()->property("step").toInt(), 2);
	QTRY_VERIFY2(focusShownUnder("micPage"), qPrintable(describe(window_->activeFocusItem())));
	QTest::keyClick(window_, Qt::Key_Tab);
	QObject *assistant = root_->findChild<QObject *>("audioAssistant");
	QVERIFY(assistant);
	QQuickItem *frame = assistant->property("contentItem").value<QQuickItem *>()->parentItem();
	QQuickItem *next = window_->activeFocusItem();
	QVERIFY2(next && next->isVisible() && isUnder(next, frame) && shownWhole(next), qPrintable(describe(next)));

	QVERIFY(tabTo("backButton", 20));
	QTest::keyClick(window_, Qt::Key_Space);
	QTRY_COMPARE(setup()->property("step").toInt(), 1);
	QTRY_VERIFY2(focusShownUnder("speakerPage"), qPrintable(describe(window_->activeFocusItem())));
}

void TestFocusFollows::aControlThatHidesHandsTheFocusOn_data()
{
	QTest::addColumn<QString>("screen");
	QTest::addColumn<QString>("control");
	QTest::addColumn<QString>("takesItsPlace");
	/* Whether the keys bring the focus there: the assistant opens again
	 * from elsewhere. */
	QTest::addColumn<bool>("byKeys");
	QTest::newRow("manual setup opens its form") << "setup" << "manualSetup" << "mUser" << true;
	QTest::newRow("the manual form goes back") << "manual form" << "manualBack" << "activateManaged" << true;
	QTest::newRow("an activation key asked for") << "code" << "haveKey" << "keyField" << true;
	QTest::newRow("the activation cancelled") << "code" << "setupBack" << "activateManaged" << true;
	QTest::newRow("the microphone unmuted") << "call" << "unmuteButton" << "muteButton" << true;
	QTest::newRow("the assistant reopened after Later")
		<< "assistant" << "laterButton" << "outputCombo" << false;
}

/* Space on a control that hides itself or the panel that holds it: the
 * control that takes its place has the focus, ringed where the keys
 * bring it, and the next Tab goes to a control that shows. */
void TestFocusFollows::aControlThatHidesHandsTheFocusOn()
{
	QFETCH(QString, screen);
	QFETCH(QString, control);
	QFETCH(QString, takesItsPlace);
	QFETCH(bool, byKeys);
	QVERIFY(focusOnHidingControl(screen, control));
	QTest::keyClick(window_, Qt::Key_Space);
	if (screen == "call") {
		QCOMPARE(countOf("audio.unmute"), 1);
		deliver("audio.mic", {{"name", "mic"}, {"description", "Casque"}, {"muted", false}});
	} else if (screen == "assistant") {
		QTRY_VERIFY(!setup()->property("open").toBool());
		startAssistant("start");
	}
	QTRY_VERIFY2(!item(control) || !item(control)->isVisible(), qPrintable(control + " still shows"));
	QTRY_VERIFY2(window_->activeFocusItem() && window_->activeFocusItem()->objectName() == takesItsPlace,
		     qPrintable(describe(window_->activeFocusItem())));
	QQuickItem *focused = window_->activeFocusItem();
	QVERIFY2(focused->isVisible() && shownWhole(focused), qPrintable(describe(focused)));
	QVERIFY2(!byKeys || showsFocus(focused), qPrintable(describe(focused) + " shows no ring"));
	QTest::keyClick(window_, Qt::Key_Tab);
	QQuickItem *next = window_->activeFocusItem();
	QVERIFY2(next && next != focused && next->isVisible(), qPrintable(describe(next)));
}

bool TestFocusFollows::focusOnHidingControl(const QString &screen, const QString &control)
{
	if (screen == "call") {
		if (!showFrenchMain())
			return false;
		addLine("a");
		callState("c1", "established", {{"dir", "out"}, {"peer", "sip:5145550123@127.0.0.1"}});
		deliver("audio.mic", {{"name", "mic"}, {"description", "Casque"}, {"muted", true}});
	} else if (screen == "assistant") {
		if (!openAssistant(680, "offerIfDue"))
			return false;
	} else {
		setContext("manualSetupOffered", true);
		if (!show("Window { width: 1040; height: 680; visible: true\n"
			  "  SetupPage { objectName: 'setup'; anchors.fill: parent } }"))
			return false;
		core_->setLanguageMode("fr");
		if (screen == "manual form") {
			QMetaObject::invokeMethod(item("manualSetup"), "clicked");
			/* The keys that the screen put on its first control follow
			 * the choice as it goes. */
			QCoreApplication::processEvents();
		}
		if (screen == "code") {
			core_->chooseManaged();
			deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
		}
	}
	QQuickItem *hiding = nullptr;
	if (!QTest::qWaitFor([&] { return (hiding = item(control)) && hiding->isVisible(); }))
		return false;
	hiding->forceActiveFocus(Qt::TabFocusReason);
	return QQuickTest::qWaitForPolish(window_) && window_->activeFocusItem() == hiding;
}

void TestFocusFollows::tabBringsEachStopIntoView_data()
{
	QTest::addColumn<QString>("screen");
	QTest::newRow("diagnostics") << "diagnostics";
	QTest::newRow("settings") << "settings";
	QTest::newRow("contact editor") << "editor";
	QTest::newRow("assistant") << "assistant";
}

/* Once round with Tab: every stop shows whole while it has the focus. */
void TestFocusFollows::tabBringsEachStopIntoView()
{
	QFETCH(QString, screen);
	if (screen == "assistant") {
		QVERIFY(openAssistant(560));
		QMetaObject::invokeMethod(setup(), "toggleRing");
		QTRY_VERIFY(item("yesButton") && item("yesButton")->isVisible());
	} else if (screen == "editor") {
		/* Three numbers: the form is higher than the smallest window. */
		QVERIFY(show("Window { width: 760; height: 560\n ContactEditor { objectName: 'editor' } }"));
		core_->setLanguageMode("fr");
		const QVariantMap contact{
			{"first_name", "Ann"},
			{"last_name", "Lee"},
			{"phones", QVariantList{QVariantMap{{"type", "work"}, {"number", "201"}},
						QVariantMap{{"type", "mobile"}, {"number", "5145550101"}},
						QVariantMap{{"type", "home"}, {"number", "5145550102"}}}}};
		QObject *editor = root_->findChild<QObject *>("editor");
		QVERIFY(editor);
		QMetaObject::invokeMethod(editor, "openFor", Q_ARG(QVariant, contact));
		QTRY_VERIFY(editor->property("opened").toBool());
	} else {
		QVERIFY(showFrenchMain());
		root_->setProperty("page", screen == "settings" ? 3 : 4);
	}
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *first = nullptr;
	QStringList walked;
	for (int i = 0; i < 120; ++i) {
		QQuickItem *focused = tabToNext(window_, first);
		if (!focused)
			break;
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		walked << describe(focused);
		QVERIFY2(shownWhole(focused), qPrintable(walked.join('\n')));
	}
	QVERIFY2(walked.size() > 3, qPrintable(walked.join('\n')));
}

QTEST_MAIN(TestFocusFollows)
#include "tst_focusfollows.moc"
