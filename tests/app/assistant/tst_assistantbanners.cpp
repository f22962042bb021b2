// The bars of a plugged-in audio device and of a headset's buttons,
// offscreen over the bridge on the scripted core, clicked where their
// probes say: the question follows a call (a ringing one included), the
// answers reach the core with "always" as ticked, a new offer unticks it;
// the headset bar asks once per headset name.
#include "core_double.h"
#include "screen_test.h"

#include <QQmlComponent>
#include <QSettings>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Shows both banners in one window and drives them from two sides: device and call events
// delivered as the core would send them, and a small QML object set as the "Headsets" context
// property. A test shows the window, causes an event, takes the banner's next probe and clicks the
// points it names. It then checks texts, visibility, the requests sent and the stored preferences.
// init() makes a new headsets object for each test, before any window is shown.
const QByteArray barsQml = "import QtQuick\nimport SvIlo\n"
			   "Window { width: 900; height: 300; visible: true\n"
			   "  Column { width: parent.width\n"
			   "    AudioDeviceBanner { objectName: \"deviceBar\"; width: parent.width }\n"
			   "    HeadsetButtonsBanner { objectName: \"headsetBar\"; width: parent.width } } }";

/* The headsets as the bar sees them: a state, a name, and the calls of
 * enableButtons counted. */
const QByteArray headsetsQml = "import QtQuick\nQtObject {\n"
			       "  property string state: \"none\"\n"
			       "  property string name: \"\"\n"
			       "  property int enabling: 0\n"
			       "  function enableButtons() { enabling++ }\n}";

// Only the id and the description vary; the ports follow from the id, so "usb-a" has "usb-a.in"
// and "usb-a.out".
void plugged(const QString &device, const QString &description)
{
	deliver("audio.device", {{"action", "added"}, {"device", device},
				 {"description", description}, {"bus", "usb"}, {"headset", true},
				 {"input", device + ".in"}, {"output", device + ".out"}});
}

} // namespace

class TestAssistantBanners : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void theDeviceBarFollowsTheCall();
	void aNewOfferUnticksAlways();
	void theHeadsetBarAsksOncePerName();
	void enablingStoresTheAnswer();
	void french();
	void narrowBarsWrap_data();
	void narrowBarsWrap();

private:
	QQuickItem *deviceBar() const { return item("deviceBar"); }
	QQuickItem *headsetBar() const { return item("headsetBar"); }
	void setHeadset(const QString &state, const QString &name)
	{
		// The name goes first because each change notifies at once: with the state first, the bar
		// could ask about the former headset.
		headsets_->setProperty("name", name);
		headsets_->setProperty("state", state);
	}

	// Owned here; the context property refers to it, so it must live as long as a window uses it.
	std::unique_ptr<QObject> headsets_;
};

void TestAssistantBanners::init()
{
	// This slot takes the place of the base's, so the base's must be called by hand, and first,
	// since engine_ is used next.
	ScreenTest::init();
	QQmlComponent c(engine_.get());
	c.setData(headsetsQml, QUrl());
	headsets_.reset(c.create());
	// create() returns null when the QML has an error; the test stops here rather than run without
	// headsets.
	QVERIFY(headsets_);
	setContext("Headsets", headsets_.get());
}

void TestAssistantBanners::theDeviceBarFollowsTheCall()
{
	QVERIFY(show(barsQml));
	QVERIFY(!deviceBar()->isVisible());
	// Being hidden is not enough: the bar must also claim no height.
	QCOMPARE(deviceBar()->implicitHeight(), 0.0);

	plugged("usb-jabra", "Jabra Evolve");
	QTRY_VERIFY(deviceBar()->isVisible());
	QJsonObject r = nextProbe("device-banner");
	QCOMPARE(r.value("text").toString(), QString("Jabra Evolve plugged in: use it for calls?"));
	QCOMPARE(textOf("useButton"), QString("Use it"));

	/* A ringing call counts as a call. */
	callState("c1", "incoming");
	// A fresh probe, as the new wording can move the buttons from where the former one put them.
	r = nextProbe("device-banner");
	QCOMPARE(r.value("text").toString(), QString("Jabra Evolve plugged in: move the call to it?"));
	QCOMPARE(textOf("useButton"), QString("Move the call"));

	QVERIFY(clickAt(r.value("always")));
	QVERIFY(clickAt(r.value("use")));
	// With the box ticked the answer goes to the core as a decision; the next test shows that a
	// skip without it sends none.
	QCOMPARE(argsOf("audio.device_decide"),
		 QJsonObject({{"device", "usb-jabra"}, {"decision", "use"}}));
	QTRY_VERIFY(!deviceBar()->isVisible());
	QCOMPARE(deviceBar()->implicitHeight(), 0.0);
}

void TestAssistantBanners::aNewOfferUnticksAlways()
{
	QVERIFY(show(barsQml));
	plugged("usb-a", "Headset A");
	QJsonObject r = nextProbe("device-banner");
	QVERIFY(clickAt(r.value("always")));
	QVERIFY(item("always")->property("checked").toBool());
	// This second offer arrives while the first is unanswered and replaces it. Its empty
	// description leaves the text below starting with a space.
	plugged("usb-b", "");
	r = nextProbe("device-banner");
	QCOMPARE(r.value("device").toString(), QString("usb-b"));
	QCOMPARE(r.value("text").toString(), QString(" plugged in: use it for calls?"));
	QVERIFY(!item("always")->property("checked").toBool());

	/* "Not now" without the box: nothing remembered. */
	QVERIFY(clickAt(r.value("skip")));
	QTRY_VERIFY(!deviceBar()->isVisible());
	QCOMPARE(countOf("audio.device_decide"), 0);

	/* Unplugging the offered device withdraws it. */
	plugged("usb-c", "Headset C");
	QTRY_VERIFY(deviceBar()->isVisible());
	deliver("audio.device", {{"action", "removed"}, {"device", "usb-c"}});
	QTRY_VERIFY(!deviceBar()->isVisible());
}

void TestAssistantBanners::theHeadsetBarAsksOncePerName()
{
	QVERIFY(show(barsQml));
	QVERIFY(!headsetBar()->isVisible());
	setHeadset("needs_access", "Jabra Evolve 65");
	QTRY_VERIFY(headsetBar()->isVisible());
	const QJsonObject r = nextProbe("headset-buttons");
	QCOMPARE(r.value("text").toString(),
		 QString("Jabra Evolve 65 has call and mute buttons: let Sulvan Ilo use them? "
			 "The system asks for your password once."));
	QVERIFY(clickAt(r.value("later")));
	QVERIFY(!headsetBar()->isVisible());
	// The flag's key holds the headset's name, so each headset is remembered apart. The default of
	// false shows that true was really stored.
	QCOMPARE(core_->pref("headset/asked/Jabra Evolve 65", false), QVariant(true));

	/* Dismissed for the run, whatever headset comes next. */
	setHeadset("needs_access", "Poly Blackwire");
	QVERIFY(!headsetBar()->isVisible());

	/* After a restart: not for that name, but for another. */
	dropRoot();
	QVERIFY(show(barsQml));
	// The headsets object outlives the dropped window and still says that the Poly headset needs
	// access, so it is reset before the next headset appears.
	setHeadset("none", "");
	setHeadset("needs_access", "Jabra Evolve 65");
	QVERIFY(!headsetBar()->isVisible());
	setHeadset("needs_access", "Poly Blackwire");
	QVERIFY(headsetBar()->isVisible());
	// No longer needing access hides the bar without any answer.
	setHeadset("ready", "Poly Blackwire");
	QVERIFY(!headsetBar()->isVisible());
}

void TestAssistantBanners::enablingStoresTheAnswer()
{
	QVERIFY(show(barsQml));
	setHeadset("needs_access", "Yealink UH36");
	const QJsonObject r = nextProbe("headset-buttons");
	QVERIFY(clickAt(r.value("enable")));
	QCOMPARE(headsets_->property("enabling").toInt(), 1);
	// Stored on the click itself, not once the buttons work. That is why the return to
	// needs_access at the end, as after an installation that came to nothing, does not ask again.
	QCOMPARE(core_->pref("headset/asked/Yealink UH36", false), QVariant(true));
	/* The bar stays until the headsets report a change. */
	QVERIFY(headsetBar()->isVisible());
	setHeadset("installing", "Yealink UH36");
	QVERIFY(!headsetBar()->isVisible());
	setHeadset("needs_access", "Yealink UH36");
	QVERIFY(!headsetBar()->isVisible());
}

void TestAssistantBanners::french()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	QVERIFY(show(barsQml));
	plugged("usb-jabra", "Jabra Evolve");
	setHeadset("needs_access", "Jabra Evolve 65");
	QCOMPARE(nextProbe("device-banner").value("text").toString(),
		 QString("Jabra Evolve branché\u00a0: l’utiliser pour les appels?"));
	QCOMPARE(textOf("useButton"), QString("Utiliser"));
	QCOMPARE(item("always")->property("text").toString(), QString("Toujours pour ce casque"));
	callState("c1", "incoming");
	// Retried, because the label changes only once the call's event has been handled.
	QTRY_COMPARE(textOf("useButton"), QString("Passer l’appel"));
	QCOMPARE(nextProbe("headset-buttons").value("text").toString(),
		 QString("Jabra Evolve 65 a des boutons pour répondre et couper le micro\u00a0: laisser "
			 "Sulvan Ilo les utiliser? Le système demande votre mot de passe une seule fois."));
	QCOMPARE(textOf("enableButton"), QString("Activer les boutons"));
	QCOMPARE(textOf("laterButton"), QString("Pas maintenant"));
	// The picture is for looking at; nothing compares it.
	window_->grabWindow().save(QDir::temp().filePath("svilo-bars-fr.png"));
}

void TestAssistantBanners::narrowBarsWrap_data()
{
	// beside tells whether the main button is expected on the label's line (true) or wrapped below
	// it (false).
	QTest::addColumn<int>("width");
	QTest::addColumn<bool>("beside");
	QTest::newRow("wide") << 900 << true;
	/* The smallest window with the calls column open. */
	QTest::newRow("narrow") << 304 << false;
}

void TestAssistantBanners::narrowBarsWrap()
{
	QFETCH(int, width);
	QFETCH(bool, beside);
	QByteArray qml = barsQml;
	// Relies on the exact text in barsQml: if the window's width changes there, nothing is
	// replaced and both rows run at the same width.
	qml.replace("width: 900", "width: " + QByteArray::number(width));
	QVERIFY(show(qml));
	plugged("usb-jabra", "Jabra Evolve 65 Stereo");
	setHeadset("needs_access", "Jabra Evolve 65 Stereo");
	callState("c1", "incoming");
	nextProbe("device-banner");
	nextProbe("headset-buttons");
	// Positions are settled only once the layout has been polished; measured earlier, they could
	// be those from before the wrap.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	window_->grabWindow().save(QDir::temp().filePath(QString("svilo-bars-%1.png").arg(width)));
	for (const char *bar : {"deviceBar", "headsetBar"}) {
		QQuickItem *frame = item(bar);
		const QRectF box = frame->mapRectToScene(frame->boundingRect());
		for (QQuickItem *control : {item("label", frame), item("useButton", frame),
					    item("skipButton", frame), item("always", frame),
					    item("enableButton", frame), item("laterButton", frame)}) {
			// Each bar has only some of these controls; those it lacks come back null and are
			// skipped.
			if (!control)
				continue;
			const QRectF at = control->mapRectToScene(control->boundingRect());
			QVERIFY2(box.contains(at), qPrintable(QString("%1 %2").arg(bar, control->objectName())));
		}
		QQuickItem *label = item("label", frame);
		QQuickItem *main = item(bar == QByteArray("deviceBar") ? "useButton" : "enableButton", frame);
		// On the same line means that the button's top is above the label's bottom: with a label
		// from 0 to 40, a button at 8 is beside it and one at 48 is below.
		const bool sameLine = main->mapToScene({0, 0}).y() < label->mapToScene({0, label->height()}).y();
		QCOMPARE(sameLine, beside);
	}
}

QTEST_MAIN(TestAssistantBanners)
#include "tst_assistantbanners.moc"
