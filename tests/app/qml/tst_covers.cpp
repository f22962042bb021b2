// What covers the main window holds the keyboard: while the activation
// screen, the busy cover or a dialog lies over the window, Tab stops only
// on what it shows, never on the rail or the page under it, and the keys
// act on nothing there; once activation is done, the number field has
// the focus again, unless an activation key was being typed: then the
// keys act on nothing until Tab moves them. A screen reader does not read what the cover hides:
// the window's content leaves the accessibility tree while the activation
// screen or a dialog (the audio assistant, the person card) covers it,
// and comes back with it.
#include "activation_test.h"
#include "core_double.h"
#include "reader_tree.h"
#include "tab_walk.h"

#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestCovers : public ActivationTest
{
	Q_OBJECT

private slots:
	void activationScreenHoldsTheKeys_data();
	void activationScreenHoldsTheKeys();
	void busyCoverHoldsTheKeys();
	void dialogHoldsTheKeys_data();
	void dialogHoldsTheKeys();
	void numberFieldTypesOnceActivated();
	void keyBeingTypedAsActivatedActsOnNothing_data();
	void keyBeingTypedAsActivatedActsOnNothing();
	void coveredContentIsNotRead_data();
	void coveredContentIsNotRead();

private:
	/* The main window over the activation screen at the smallest size. */
	bool showActivationAtTheSmallestSize();
};

bool TestCovers::showActivationAtTheSmallestSize()
{
	if (!showActivation())
		return false;
	window_->resize(760, 560);
	return QQuickTest::qWaitForPolish(window_);
}

void TestCovers::activationScreenHoldsTheKeys_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("theme");
	QTest::newRow("English, light") << "en" << "light";
	QTest::newRow("French, dark") << "fr" << "dark";
}

/* Tab walks the activation screen's controls only, each in view with its
 * ring; the rail's entries and the number field under it are no stops,
 * so that no key chooses a page or a setting nobody sees. */
void TestCovers::activationScreenHoldsTheKeys()
{
	QFETCH(QString, language);
	QFETCH(QString, theme);
	QVERIFY(showActivationAtTheSmallestSize());
	core_->setLanguageMode(language);
	theme_->setMode(theme);
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	QQuickItem *setup = item("setupPage");
	QVERIFY(setup && setup->isVisible());
	const QList<TabStop> stops = tabStops(window_);
	const QString names = stopNames(stops);
	QVERIFY2(!stops.isEmpty(), "no stop");
	for (const TabStop &stop : stops) {
		QVERIFY2(isUnder(stop.item, setup), qPrintable(names));
		QVERIFY2(stop.inView, qPrintable(stop.item->objectName() + " out of view"));
		QVERIFY2(stop.ringShown, qPrintable(stop.item->objectName() + " shows no ring"));
	}
	for (const char *name : {"copyCode", "haveKey", "signinButton", "setupBack"})
		QVERIFY2(names.contains(name), qPrintable(names));

	/* The keys that chose a hidden page or setting act on nothing. */
	CoreDouble::clearCommands();
	for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Down, Qt::Key_5})
		QTest::keyClick(window_, key);
	QCOMPARE(root_->property("page").toInt(), 0);
	QCOMPARE(countOf("settings.set"), 0);
	QCOMPARE(countOf("call.dial"), 0);
}

/* Until the core is ready its cover hides everything: nothing takes the
 * focus. */
void TestCovers::busyCoverHoldsTheKeys()
{
	QObject *main = createMain();
	QVERIFY(main && window_ && QTest::qWaitForWindowExposed(window_));
	QVERIFY(item("busyCover")->isVisible());
	const QList<TabStop> stops = tabStops(window_);
	QVERIFY2(stops.isEmpty(), qPrintable(stopNames(stops)));
}

void TestCovers::dialogHoldsTheKeys_data()
{
	QTest::addColumn<QString>("dialog");
	QTest::addColumn<QByteArray>("request");
	QTest::newRow("features") << "featuresDialog" << QByteArray("featuresRequested");
	QTest::newRow("call forwarding") << "forwardDialog" << QByteArray("openForward");
}

/* A dialog over the window keeps Tab among its own controls. */
void TestCovers::dialogHoldsTheKeys()
{
	QFETCH(QString, dialog);
	QFETCH(QByteArray, request);
	QVERIFY(showMain());
	window_->resize(760, 560);
	addLine("a");
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	QObject *dialer = item("dialerPage")->property("item").value<QObject *>();
	if (request == "openForward")
		QVERIFY(QMetaObject::invokeMethod(dialer, request, Q_ARG(QString, QString())));
	else
		QVERIFY(QMetaObject::invokeMethod(dialer, request));
	QObject *popup = nullptr;
	QTRY_VERIFY((popup = root_->findChild<QObject *>(dialog)) && popup->property("opened").toBool());
	QQuickItem *frame = popup->property("contentItem").value<QQuickItem *>()->parentItem();

	const QList<TabStop> stops = tabStops(window_);
	QVERIFY2(!stops.isEmpty(), "no stop");
	for (const TabStop &stop : stops)
		QVERIFY2(isUnder(stop.item, frame), qPrintable(stopNames(stops)));
}

/* Activation done, the activation screen goes and the number field takes
 * what is typed at once. */
void TestCovers::numberFieldTypesOnceActivated()
{
	QVERIFY(showActivationAtTheSmallestSize());
	deliver("prov.state", {{"state", "active"}});
	QVERIFY(!root_->property("setupNeeded").toBool());
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));
	type("514");
	QCOMPARE(item("numberField")->property("text").toString(), QString("514"));
}

void TestCovers::keyBeingTypedAsActivatedActsOnNothing_data()
{
	/* The states that follow the claim before the window's content
	 * shows for good. */
	QTest::addColumn<QStringList>("states");
	/* Whether the window follows each state (its deferred moves of the
	 * keys made) before the next comes and the user types on. */
	QTest::addColumn<bool>("followed");
	QTest::newRow("at once") << QStringList{"active"} << true;
	QTest::newRow("the screen back a moment") << QStringList{"active", "pairing", "active"} << true;
	QTest::newRow("typed on at once") << QStringList{"active"} << false;
	QTest::newRow("the screen back a moment, typed on at once")
		<< QStringList{"active", "pairing", "active"} << false;
}

/* The code claimed while the user types an activation key: what the user
 * goes on typing (the rest of the key, Return) acts on nothing, neither
 * in the number field nor as a call, until Tab moves the keys; then the
 * keys type into the number again. Also when the activation screen comes
 * back for a moment before the content shows (the keys' move away from
 * the screen is then late, or made twice). */
void TestCovers::keyBeingTypedAsActivatedActsOnNothing()
{
	QFETCH(QStringList, states);
	QFETCH(bool, followed);
	QVERIFY(showActivationAtTheSmallestSize());
	click(item("haveKey"));
	QQuickItem *key = item("keyField");
	QTRY_VERIFY(key->hasActiveFocus());
	type("DEMO-KEY");
	for (const QString &state : states) {
		deliver("prov.state", {{"state", state}});
		if (followed) {
			QCoreApplication::sendPostedEvents();
			QCoreApplication::processEvents();
		}
	}
	QVERIFY(!root_->property("setupNeeded").toBool());
	QQuickItem *number = item("numberField");
	/* No control of the window has the keys once it has followed. */
	if (followed)
		QTRY_VERIFY(!key->hasActiveFocus() && !number->hasActiveFocus());

	CoreDouble::clearCommands();
	type("-0001");
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(!key->hasActiveFocus() && !number->hasActiveFocus());
	QCOMPARE(number->property("text").toString(), QString());
	QVERIFY(!number->hasActiveFocus());
	QCOMPARE(key->property("text").toString(), QString("DEMO-KEY"));
	QVERIFY(CoreDouble::lastCommand("call.dial").isEmpty());

	QTest::keyClick(window_, Qt::Key_Tab);
	type("5");
	QTRY_COMPARE(number->property("text").toString(), QString("5"));
}

void TestCovers::coveredContentIsNotRead_data()
{
	QTest::addColumn<QString>("cover");
	QTest::newRow("activation screen") << "activation";
	QTest::newRow("audio assistant") << "assistant";
	QTest::newRow("person card") << "card";
}

/* The objects that a reader reads under the window's content: none while
 * the cover lies over it; the rail, the keypad and the rest once it goes. */
void TestCovers::coveredContentIsNotRead()
{
	QFETCH(QString, cover);
	QObject *setup = nullptr;
	if (cover == "activation") {
		QVERIFY(showActivationAtTheSmallestSize());
	} else {
		QVERIFY(showMain());
		setup = engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	}
	screenReaderStarts();
	QQuickItem *content = item("rail")->parentItem()->parentItem();
	const auto readUnder = [&] {
		QStringList read;
		for (QAccessibleInterface *o : shownObjects(window_)) {
			auto *shown = qobject_cast<QQuickItem *>(o->object());
			if (shown && shown != content && isUnder(shown, content))
				read << roleName(o->role()) + ": " + o->text(QAccessible::Name);
		}
		return read;
	};
	if (cover == "assistant") {
		QVERIFY(readUnder().size() > 20);
		QMetaObject::invokeMethod(setup, "start");
	} else if (cover == "card") {
		QVERIFY(readUnder().size() > 20);
		QObject *card = root_->findChild<QObject *>("personCard");
		QVERIFY(card);
		QMetaObject::invokeMethod(card, "openFor", Q_ARG(QVariant, QString("5145550123")),
					  Q_ARG(QVariant, QString()));
		QTRY_VERIFY(card->property("opened").toBool());
	}
	QTRY_VERIFY2(readUnder().isEmpty(), qPrintable(readUnder().join('\n')));

	/* The cover goes: the content reads again. */
	if (cover == "activation")
		deliver("prov.state", {{"state", "active"}});
	else if (cover == "assistant")
		QMetaObject::invokeMethod(setup, "close");
	else
		QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY2(readUnder().size() > 20, qPrintable(readOut(window_)));
}

QTEST_MAIN(TestCovers)
#include "tst_covers.moc"
