// What lies under the pointer in the program's main window, over the real
// bridge on the scripted core, at the smallest window: a control that the
// user points at (or just clicked) is still the one there once the window
// has answered. The keypad's features link when the forwarding state
// comes seconds after the start; the forwarding dialog's "To another
// extension" clicked in French; the forwarding bar's "Turn off" (the page
// under the bar does not come up under the pointer); the next voicemail
// message's Listen when one starts to play; the audio assistant's "Skip"
// clicked twice at once (the microphone step stays); the forwarding
// bar's "Turn off" beside an open calls column.
#include "accessible_action.h"
#include "core_double.h"
#include "screen_test.h"
#include "scripted_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* The deepest shown item at a point of the window that stands for
 * something the user points at: a control, a text, a row. */
QQuickItem *pointedAt(QQuickItem *from, QPointF at)
{
	const QList<QQuickItem *> children = from->childItems();
	for (auto it = children.crbegin(); it != children.crend(); ++it) {
		QQuickItem *child = *it;
		/* The sign of an ignored press is drawn over what was pressed. */
		if (!child->isVisible() || child->opacity() == 0 || child->objectName() == "ignoredPressRing")
			continue;
		if (child->clip() && !child->contains(child->mapFromScene(at)))
			continue;
		if (QQuickItem *found = pointedAt(child, at))
			return found;
		if (child->contains(child->mapFromScene(at)) && !child->objectName().isEmpty())
			return child;
	}
	return nullptr;
}

/* The shown items of that object name under from, view delegates
 * included, from the top of the window down. */
QList<QQuickItem *> shownNamed(QQuickItem *from, const QString &name)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (!child->isVisible())
			continue;
		if (child->objectName() == name)
			out << child;
		out << shownNamed(child, name);
	}
	std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
		return a->mapToScene({}).y() < b->mapToScene({}).y();
	});
	return out;
}

/* Whether item is under, or is, ancestor. */
bool within(const QQuickItem *item, const QQuickItem *ancestor)
{
	for (; item; item = item->parentItem())
		if (item == ancestor)
			return true;
	return false;
}

} // namespace

class TestSteadyUnderPointer : public ScreenTest
{
	Q_OBJECT

private slots:
	void theControlPointedAtStays_data();
	void theControlPointedAtStays();
};

void TestSteadyUnderPointer::theControlPointedAtStays_data()
{
	QTest::addColumn<QString>("place");
	QTest::newRow("keypad, the forwarding state comes") << "keypad";
	QTest::newRow("forwarding dialog, To another extension, French") << "dialog";
	QTest::newRow("forwarding bar, Turn off") << "bar";
	QTest::newRow("forwarding bar, Turn off, the page under it") << "bar, page";
	QTest::newRow("voicemail, a message starts to play") << "voicemail";
	QTest::newRow("voicemail, the next one played after it") << "voicemail, next";
	QTest::newRow("audio assistant, Skip clicked twice") << "assistant";
}

void TestSteadyUnderPointer::theControlPointedAtStays()
{
	QFETCH(QString, place);
	if (place == "dialog")
		core_->setLanguageMode(QStringLiteral("fr"));
	/* The voicemail page as the main window shows it, the others in the
	 * main window itself. */
	if (place.startsWith("voicemail")) {
		core_->exposeAreas(*engine_->rootContext());
		lineState("l1", "registered", {{"line", 1}});
		QVERIFY(show("Window { width: 760; height: 560; visible: true\n"
			     " VoicemailPage { objectName: \"page\"; anchors.fill: parent } }"));
	} else {
		QVERIFY(showMain());
		lineState("l1", "registered", {{"line", 1}});
	}
	window_->resize(760, 560);
	QTRY_VERIFY(window_->contentItem()->width() == 760 && window_->contentItem()->height() == 560);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const auto forwardState = [](const QString &mode, const QString &to) {
		deliver("forward.state", {{"account", "l1"}, {"supported", false}, {"mode", mode}, {"to", to},
					  {"confirm", false}, {"assumed", mode != "off"}});
	};

	/* The control the pointer is on (found again by its name once the
	 * window has answered: a row may be made anew), where it is, and what
	 * it then reads. */
	QPointer<QQuickItem> watched;
	QString name;
	QPoint at;
	QString expected;
	if (place == "keypad") {
		watched = shown("featuresLink");
		QVERIFY(watched);
		at = centreOf(watched);
		QTest::mouseMove(window_, at);
		forwardState("off", "");
		QVERIFY(shown("forwardLink"));
	} else if (place == "dialog") {
		forwardState("off", "");
		QQuickItem *link = shown("forwardLink");
		QVERIFY(link);
		click(link);
		QObject *dialog = nullptr;
		QTRY_VERIFY((dialog = root_->findChild<QObject *>("forwardDialog")) &&
			    dialog->property("opened").toBool());
		watched = shown("optInternal");
		QVERIFY(watched);
		at = centreOf(watched);
		QVERIFY(clickAt(at));
		QTRY_COMPARE(dialog->property("mode").toString(), QString("internal"));
	} else if (place == "bar, page") {
		/* Beside a call's column, a forward that takes the bar's words
		 * to two lines above its buttons; the pointer rests on the page
		 * just below the bar while Turn off is pressed without it. */
		callState("c1", "incoming", {{"peer", "sip:5145550123@pbx"}, {"dir", "in"}});
		QTRY_VERIFY(item("callsPanel")->isVisible());
		forwardState("external", "5145550102");
		QQuickItem *bar = shown("forwardText");
		QVERIFY(bar);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QVERIFY(bar->property("lineCount").toInt() >= 2);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		const QQuickItem *banner = bar;
		while (banner && banner->objectName() != "forwardBanner")
			banner = banner->parentItem();
		QVERIFY(banner);
		watched = pointedAt(window_->contentItem(), banner->mapToScene({40, banner->height() + 30}).toPoint());
		QVERIFY(watched);
		at = centreOf(watched);
		QTest::mouseMove(window_, at);
		QObject *hover = root_->findChild<QObject *>("barHover");
		QTRY_VERIFY(hover->property("hovered").toBool());
		QVERIFY(doAccessibleAction(shown("forwardOff"), QAccessibleActionInterface::pressAction()));
		QCOMPARE(argsOf("forward.set").value("mode").toString(), QString("off"));
		forwardState("off", "");
		deliver("forward.result", {{"account", "l1"}, {"ok", true}});
		QTRY_COMPARE(textOf("forwardText"), QString("Your calls are no longer forwarded."));
	} else if (place == "bar") {
		forwardState("internal", "200");
		watched = shown(name = "forwardOff");
		QVERIFY(watched);
		at = centreOf(watched);
		QTest::mouseMove(window_, at);
		QObject *hover = root_->findChild<QObject *>("barHover");
		QVERIFY(hover);
		QTRY_VERIFY(hover->property("hovered").toBool());
		QVERIFY(clickAt(at));
		QCOMPARE(argsOf("forward.set").value("mode").toString(), QString("off"));
		forwardState("off", "");
		deliver("forward.result", {{"account", "l1"}, {"ok", true}});
		expected = "Your calls are no longer forwarded.";
	} else if (place.startsWith("voicemail")) {
		QVERIFY(shown("messageList"));
		deliver("voicemail.messages",
			{{"messages", QJsonArray{voicemailRow("a1"), voicemailRow("b2"), voicemailRow("c3")}}, {"tag", "page"}});
		QList<QQuickItem *> listens;
		QTRY_VERIFY2((listens = shownNamed(window_->contentItem(), "playButton")).size() >= 2,
			     qPrintable(QJsonDocument(lastProbe("voicemail-page")).toJson()));
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		listens = shownNamed(window_->contentItem(), "playButton");
		const auto plays = [](const QString &id) {
			deliver("voicemail.playback",
				{{"id", id}, {"state", "playing"}, {"position_ms", 0}, {"duration_ms", 30000}});
		};
		/* The second row's Listen, which the pointer moves to once the
		 * first one plays; or which it clicks while the first plays. */
		watched = listens.at(1);
		at = centreOf(watched);
		if (place == "voicemail") {
			QVERIFY(clickAt(centreOf(listens.at(0))));
			plays("a1");
		} else {
			plays("a1");
			QTRY_VERIFY(item("seekBar"));
			QVERIFY(QQuickTest::qWaitForPolish(window_));
			at = centreOf(watched);
			QVERIFY(clickAt(at));
			QCOMPARE(argsOf("voicemail.play").value("message").toString(), QString("b2"));
			plays("b2");
		}
		QTRY_VERIFY(item("seekBar"));
	} else {
		core_->setPref("audio/assistant_offered", true);
		QVERIFY(QMetaObject::invokeMethod(
			engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>(), "start"));
		CoreDouble::answer("audio.setup_devices", setupDevicesAnswer());
		QObject *assistant = nullptr;
		QTRY_VERIFY((assistant = root_->findChild<QObject *>("audioAssistant")) &&
			    assistant->property("opened").toBool());
		watched = shown("nextButton");
		QVERIFY(watched);
		at = centreOf(watched);
		QVERIFY(doubleClickAt(at));
		expected = "Next";
	}
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	if (!name.isEmpty())
		watched = item(name);
	QVERIFY(watched);

	QCOMPARE(centreOf(watched), at);
	QQuickItem *under = pointedAt(window_->contentItem(), at);
	QVERIFY2(under && (within(under, watched) || within(watched, under)),
		 qPrintable(QStringLiteral("under the pointer: %1")
				    .arg(under ? under->objectName() : QStringLiteral("nothing"))));
	if (place == "bar")
		QCOMPARE(textOf("forwardText"), expected);
	if (place == "assistant")
		QCOMPARE(watched->property("text").toString(), expected);
}

QTEST_MAIN(TestSteadyUnderPointer)
#include "tst_steadyunderpointer.moc"
