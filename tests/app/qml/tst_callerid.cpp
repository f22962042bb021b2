// The caller-ID dialog offscreen with a scripted core: what it shows for an
// ordinary and an emergency ask, the call it places (once, with the right
// caller ID), the countdown, and its hosting in the main window.
#include "core_double.h"
#include "dialer_test.h"
#include "posted_work.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A fixed 800 by 600 window with nothing in it but the dialog. The tests that press outside the
// dialog click at 5,5, so the window has to stay large enough for that corner to lie clear of it.
const QByteArray dialogQml = "import QtQuick\nimport SvIlo\n"
			     "Window { width: 800; height: 600; visible: true\n"
			     "  CallerIdDialog {} }";

// Extra fields go in after the number, so an extra that carried its own "number" would replace the
// first argument.
QJsonObject choice(const QString &number, const QJsonObject &extra)
{
	QJsonObject c{{"number", number}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		c.insert(it.key(), it.value());
	return c;
}

/* An ask as the bridge hands it on: the main number first, then the other
 * number, both with an emergency address. */
QVariantMap askFor(bool emergency, const QJsonValue &waitMs = QJsonValue::Undefined)
{
	// The account is the line that init() sets up, and "pick" names the main number, so the first
	// choice is the preselected one in both kinds of ask.
	QJsonObject ask{
		{"to", emergency ? "911" : "5551234"}, {"account", "a"}, {"ask", true},
		{"emergency", emergency}, {"main", "5550100100"}, {"pick", "5550100100"},
		{"choices", QJsonArray{choice("5550100100", {{"main", true}, {"label", "HQ"},
							    {"e911", true}, {"address", "1 Main St"}}),
				       choice("5550100200", {{"label", "Sales"}, {"e911", true},
							    {"address", "2 Side St, Unit 4"}})}}};
	// Undefined leaves the key out altogether, which is a different case from a wait of 0.
	// countdownLength() tests both, and a null would still be inserted.
	if (!waitMs.isUndefined())
		ask.insert("wait_ms", waitMs);
	return ask.toVariantMap();
}

int dialsPlaced()
{
	// Counts the dial commands recorded since the last clear. init() clears them, so a test can
	// compare with an absolute number.
	return int(CoreDouble::commandNames().count("call.dial"));
}

} // namespace

class TestCallerId : public DialerTest
{
	Q_OBJECT

private slots:
	void init();
	void ordinaryAsk();
	void emergencyAsk();
	void rowPlacesTheCall_data();
	void rowPlacesTheCall();
	void ordinaryAskIsDropped_data();
	void ordinaryAskIsDropped();
	void emergencyIgnoresEscapeAndOutside();
	void countdownLength_data();
	void countdownLength();
	void emergencyCountsDownThenCalls_data();
	void emergencyCountsDownThenCalls();
	void doubleClickPlacesOneCall_data();
	void doubleClickPlacesOneCall();
	void secondAskReplacesTheFirst();
	void frenchTexts();
	void mainWindowOpensItForTheBridge();

private:
	QObject *dialog() const;
	/* Opens the dialog for the ask and returns its probe report. */
	QJsonObject openFor(const QVariantMap &ask);
};

// Qt Test runs this before each test function and each data row. The base class sets up first,
// then one registered line "a", the account askFor() names. The clear comes last so that commands
// sent during the setup don't show up in a test's checks.
void TestCallerId::init()
{
	DialerTest::init();
	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	CoreDouble::clearCommands();
}

// Looks the dialog up anew at each call and gives null while there is none, which
// mainWindowOpensItForTheBridge() relies on. The other tests use the result unchecked, so they
// must have shown dialogQml first.
QObject *TestCallerId::dialog() const
{
	return root_->findChild<QObject *>("callerIdDialog");
}

// Waits for a report beyond those already counted, so an older report is not taken for this
// opening. An ask to a dialog that is already open makes no report, so this would run into its
// timeout; such tests invoke the QML method directly. On a timeout the object is empty, and the
// caller's checks on its fields fail.
QJsonObject TestCallerId::openFor(const QVariantMap &ask)
{
	const int before = probeCount("caller-id-ask");
	QMetaObject::invokeMethod(dialog(), "openFor", Q_ARG(QVariant, ask));
	if (!QTest::qWaitFor([&] { return probeCount("caller-id-ask") > before; }))
		return {};
	return lastProbe("caller-id-ask");
}

void TestCallerId::ordinaryAsk()
{
	QVERIFY(show(dialogQml));
	const QJsonObject r = openFor(askFor(false));
	QCOMPARE(r.value("emergency").toBool(), false);
	QCOMPARE(r.value("pick").toString(), QString("5550100100"));
	QCOMPARE(r.value("choices").toArray().size(), 2);
	QVERIFY(dialog()->property("visible").toBool());
	QCOMPARE(dialog()->property("title").toString(), QString("Call with which number?"));
	QVERIFY(!item("countdownLine")->isVisible());
	QVERIFY(!item("prompt")->isVisible());
	QVERIFY(!item("rowAddress")->isVisible());
	QCOMPARE(textOf("dialogButton"), QString("Cancel"));

	QQuickItem *main = item("callerId-5550100100");
	QQuickItem *other = item("callerId-5550100200");
	QCOMPARE(main->property("title").toString(), QString("(555) 010-0100  ·  Main number"));
	QCOMPARE(other->property("title").toString(), QString("(555) 010-0200  ·  Sales"));
	const auto bold = [](QQuickItem *row) {
		QQuickItem *title = row->findChild<QQuickItem *>("rowTitle");
		return title->property("font").value<QFont>().bold();
	};
	QVERIFY(bold(main));
	QVERIFY(!bold(other));
	/* An ordinary ask waits for the user without a countdown. */
	QCOMPARE(dialog()->property("left").toInt(), 5);
	// The seconds left read 5 even for an ordinary ask, so that value says nothing about a
	// countdown; the timer's own state is what has to be checked.
	QVERIFY(!dialog()->findChild<QObject *>("countdown")->property("running").toBool());
}

void TestCallerId::emergencyAsk()
{
	QVERIFY(show(dialogQml));
	const QJsonObject r = openFor(askFor(true, 5000));
	QCOMPARE(r.value("emergency").toBool(), true);
	QCOMPARE(r.value("left").toInt(), 5);
	QCOMPARE(dialog()->property("title").toString(), QString("Emergency 911"));
	QCOMPARE(textOf("countdownLine"), QString("Calling 911 with the main number in 5 s"));
	QCOMPARE(textOf("prompt"), QString("Which number and address?"));
	QCOMPARE(textOf("dialogButton"), QString("Call now"));
	QStringList addresses;
	// Both rows have a child named "rowAddress", so the lookup starts from the row. A search from
	// the window could give the same address twice.
	for (const char *row : {"callerId-5550100100", "callerId-5550100200"}) {
		QQuickItem *address = item(row)->findChild<QQuickItem *>("rowAddress");
		QVERIFY(address->isVisible());
		addresses << address->property("text").toString();
	}
	QCOMPARE(addresses, (QStringList{"1 Main St", "2 Side St, Unit 4"}));
}

void TestCallerId::rowPlacesTheCall_data()
{
	QTest::addColumn<bool>("emergency");
	QTest::addColumn<int>("row");
	QTest::addColumn<QString>("callerId"); /* empty: none sent */

	// The choice is sent as caller_id except for the main number in an emergency, where the key is
	// left out. An ordinary call names even the main number.
	QTest::newRow("ordinary, main number") << false << 0 << "5550100100";
	QTest::newRow("ordinary, other number") << false << 1 << "5550100200";
	QTest::newRow("emergency, main number") << true << 0 << "";
	QTest::newRow("emergency, number with an address") << true << 1 << "5550100200";
}

void TestCallerId::rowPlacesTheCall()
{
	QFETCH(bool, emergency);
	QFETCH(int, row);
	QFETCH(QString, callerId);

	QVERIFY(show(dialogQml));
	const QJsonObject r = openFor(askFor(emergency, 5000));
	// The position comes from the dialog's own report, so this is a real click on the row, and the
	// row's index is the same as in the ask's choices.
	QVERIFY(clickAt(r.value("choices").toArray().at(row).toObject().value("pos")));
	QCOMPARE(dialsPlaced(), 1);
	const QJsonObject dial = CoreDouble::lastCommand("call.dial");
	QCOMPARE(dial.value("to").toString(), QString(emergency ? "911" : "5551234"));
	QCOMPARE(dial.value("account").toString(), QString("a"));
	QCOMPARE(dial.value("caller_id").toString(), callerId);
	// A missing key and an empty string both read as "" in the check above. This one tells them
	// apart: the key must be absent, not sent empty.
	QCOMPARE(dial.contains("caller_id"), !callerId.isEmpty());
	QVERIFY(!dialog()->property("visible").toBool());
}

void TestCallerId::ordinaryAskIsDropped_data()
{
	QTest::addColumn<QString>("how");

	QTest::newRow("Cancel") << "cancel";
	QTest::newRow("Escape") << "escape";
	QTest::newRow("press outside") << "outside";
}

void TestCallerId::ordinaryAskIsDropped()
{
	QFETCH(QString, how);

	QVERIFY(show(dialogQml));
	openFor(askFor(false));
	if (how == "cancel")
		QVERIFY(clickAt(centreOf(item("dialogButton"))));
	else if (how == "escape")
		QTest::keyClick(window(), Qt::Key_Escape);
	else
		QVERIFY(clickAt({5, 5}));
	// Polled, since closing may outlast the click or key press. The dialog must also be marked
	// done, and dropping the ask must not dial.
	QTRY_VERIFY(!dialog()->property("visible").toBool());
	QVERIFY(dialog()->property("done").toBool());
	QCOMPARE(dialsPlaced(), 0);
}

void TestCallerId::emergencyIgnoresEscapeAndOutside()
{
	QVERIFY(show(dialogQml));
	openFor(askFor(true, 5000));
	QTest::keyClick(window(), Qt::Key_Escape);
	QVERIFY(clickAt({5, 5}));
	// Neither Escape nor a press outside may close an emergency ask or place its call. The button
	// must still work afterwards, and it calls with the main number, hence without a caller_id.
	QVERIFY(dialog()->property("visible").toBool());
	QCOMPARE(dialsPlaced(), 0);
	QVERIFY(clickAt(centreOf(item("dialogButton"))));
	QCOMPARE(dialsPlaced(), 1);
	QVERIFY(!CoreDouble::lastCommand("call.dial").contains("caller_id"));
}

void TestCallerId::countdownLength_data()
{
	QTest::addColumn<QJsonValue>("waitMs");
	QTest::addColumn<int>("left");

	// Milliseconds become whole seconds by rounding to the nearest, with at least 1: 2500 gives 3,
	// 1499 gives 1, and 400 would round to 0 but is raised to 1. A missing wait and a wait of 0
	// both fall back to 5.
	QTest::newRow("no wait") << QJsonValue(QJsonValue::Undefined) << 5;
	QTest::newRow("5000") << QJsonValue(5000) << 5;
	QTest::newRow("2500 rounds up") << QJsonValue(2500) << 3;
	QTest::newRow("1499") << QJsonValue(1499) << 1;
	QTest::newRow("400 is still a second") << QJsonValue(400) << 1;
	QTest::newRow("0") << QJsonValue(0) << 5;
}

void TestCallerId::countdownLength()
{
	QFETCH(QJsonValue, waitMs);
	QFETCH(int, left);

	QVERIFY(show(dialogQml));
	// Invoked directly and read at once, with no event loop in between, so no tick can have
	// lowered the value yet.
	QMetaObject::invokeMethod(dialog(), "openFor", Q_ARG(QVariant, askFor(true, waitMs)));
	QCOMPARE(dialog()->property("left").toInt(), left);
}

void TestCallerId::emergencyCountsDownThenCalls_data()
{
	QTest::addColumn<int>("waitMs");

	QTest::newRow("5000") << 5000;
	QTest::newRow("400") << 400;
}

void TestCallerId::emergencyCountsDownThenCalls()
{
	QFETCH(int, waitMs);

	QVERIFY(show(dialogQml));
	openFor(askFor(true, waitMs));
	// The same rounding as the dialog's, in integer arithmetic: 5000 gives 5500 / 1000 = 5, and
	// 400 gives 900 / 1000 = 0, which qMax raises to 1.
	const int start = qMax(1, (waitMs + 500) / 1000);
	// Each second has to be seen in turn, with its text and without a call. The 3 s limit is per
	// step and leaves slack over the one second a tick takes; a countdown that skipped a number
	// would fail here.
	for (int left = start; left >= 1; --left) {
		QTRY_COMPARE_WITH_TIMEOUT(dialog()->property("left").toInt(), left, 3000);
		QCOMPARE(textOf("countdownLine"),
			 QString("Calling 911 with the main number in %1 s").arg(left));
		QCOMPARE(dialsPlaced(), 0);
	}
	// The call follows the last second shown, not the moment that second appears: the loop has
	// just checked that none was placed at 1.
	QTRY_COMPARE_WITH_TIMEOUT(dialsPlaced(), 1, 3000);
	QVERIFY(!CoreDouble::lastCommand("call.dial").contains("caller_id"));
	QVERIFY(!dialog()->property("visible").toBool());
	/* A click where a row was, after the countdown's call, adds none,
	 * and the countdown has stopped: no later tick calls again. */
	QVERIFY(clickAt(lastProbe("caller-id-ask").value("choices").toArray().at(1).toObject().value("pos")));
	QVERIFY(postedWorkDone());
	QCOMPARE(dialsPlaced(), 1);
	QCOMPARE(dialog()->findChild<QObject *>("countdown")->property("running").toBool(), false);
}

void TestCallerId::doubleClickPlacesOneCall_data()
{
	QTest::addColumn<bool>("emergency");
	QTest::addColumn<bool>("twiceInOnePass");

	QTest::newRow("ordinary") << false << false;
	QTest::newRow("emergency") << true << false;
	/* A click that lands just as the countdown ends, where a style
	 * keeps the dialog on screen while it closes. */
	QTest::newRow("countdown's end and a click in one pass") << true << true;
}

void TestCallerId::doubleClickPlacesOneCall()
{
	QFETCH(bool, emergency);
	QFETCH(bool, twiceInOnePass);

	QVERIFY(show(dialogQml));
	const QJsonObject r = openFor(askFor(emergency, 5000));
	if (twiceInOnePass) {
		// Two direct calls with no event loop between them, so nothing the first one defers has
		// run when the second arrives. The second names another number and still must not dial.
		QMetaObject::invokeMethod(dialog(), "go", Q_ARG(QVariant, "5550100100"));
		QMetaObject::invokeMethod(dialog(), "go", Q_ARG(QVariant, "5550100200"));
	} else {
		// Both presses land where the second row was. The first one places the call, and the rest
		// of the double click must not place another.
		QVERIFY(doubleClickAt(pointOf(r.value("choices").toArray().at(1).toObject().value("pos"))));
	}
	/* Nothing left to run that could call again. */
	QVERIFY(postedWorkDone());
	QCOMPARE(dialsPlaced(), 1);
	QCOMPARE(dialog()->findChild<QObject *>("countdown")->property("running").toBool(), false);
}

void TestCallerId::secondAskReplacesTheFirst()
{
	QVERIFY(show(dialogQml));
	openFor(askFor(true, 5000));
	// The second ask differs in its number, wait and choices, so anything left over from the first
	// would show. Its main number comes without a label or an address.
	QVariantMap second = askFor(true, 3000);
	second.insert("to", "933");
	second.insert("choices", QVariantList{QVariantMap{{"number", "5550300100"}, {"main", true}},
					      QVariantMap{{"number", "5550300200"}, {"e911", true}}});
	second.insert("pick", "5550300100");
	/* Still open: no new opening, so no new report. */
	QMetaObject::invokeMethod(dialog(), "openFor", Q_ARG(QVariant, second));
	QCOMPARE(dialog()->property("left").toInt(), 3);
	QVERIFY(item("callerId-5550300200"));
	QVERIFY(dialog()->property("visible").toBool());
	QVERIFY(!item("callerId-5550100200"));
	// The dial must carry the second ask's number, so the replacement reaches the call and not
	// just the rows on screen.
	click(item("dialogButton"));
	QCOMPARE(dialsPlaced(), 1);
	QCOMPARE(CoreDouble::lastCommand("call.dial").value("to").toString(), QString("933"));
}

void TestCallerId::frenchTexts()
{
	// Set before the window is shown, so the dialog is built in French.
	core_->setProperty("languageMode", "fr");
	QVERIFY(show(dialogQml));
	openFor(askFor(true, 5000));
	QCOMPARE(dialog()->property("title").toString(), QString("Urgence 911"));
	QCOMPARE(textOf("countdownLine"), QString("Appel au 911 avec le numéro principal dans 5 s"));
	QCOMPARE(textOf("prompt"), QString("Quel numéro et quelle adresse?"));
	QCOMPARE(textOf("dialogButton"), QString("Appeler maintenant"));
	QCOMPARE(item("callerId-5550100100")->property("title").toString(),
		 QString("(555) 010-0100  ·  Numéro principal"));
	// The dialog is still open, so this is invoked directly. It also turns an emergency ask into
	// an ordinary one: the title and the button's text must both change back.
	QMetaObject::invokeMethod(dialog(), "openFor", Q_ARG(QVariant, askFor(false)));
	QCOMPARE(dialog()->property("title").toString(), QString("Appeler avec quel numéro?"));
	QCOMPARE(textOf("dialogButton"), QString("Annuler"));
}

void TestCallerId::mainWindowOpensItForTheBridge()
{
	QVERIFY(show("qrc:/qt/qml/SvIlo/shell/Main.qml"));
	/* Made on the first ask, not at start. */
	QVERIFY(!dialog());
	// Dialling through the core leads to a caller_id.suggest request, which the scripted answer
	// below meets with an ask. No call.dial may go out until the user presses the button.
	core_->dial("911");
	const QJsonObject ask = QJsonObject::fromVariantMap(askFor(true, 5000));
	CoreDouble::answer("caller_id.suggest", {{"ok", true}, {"data", ask}});
	// The first report shows that the dialog has been made and opened; before it, dialog() may
	// still be null and the next line would read through it.
	QTRY_VERIFY(probeCount("caller-id-ask") > 0);
	QVERIFY(dialog()->property("visible").toBool());
	QCOMPARE(dialsPlaced(), 0);
	QVERIFY(clickAt(centreOf(item("dialogButton"))));
	QCOMPARE(dialsPlaced(), 1);
	const QJsonObject dial = CoreDouble::lastCommand("call.dial");
	QCOMPARE(dial.value("to").toString(), QString("911"));
	QVERIFY(!dial.contains("caller_id"));
}

QTEST_MAIN(TestCallerId)
#include "tst_callerid.moc"
