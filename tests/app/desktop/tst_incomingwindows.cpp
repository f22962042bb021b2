// The incoming-call card and its two windows, offscreen on a 1920x1080
// screen with a scripted core: the card's lines, the main process's window
// that follows its call and closes itself, and the popup process's window
// driven by its "IncomingCall" object through the line protocol; both
// windows shown under a resting pointer take no click until the pointer
// moved over them or the guard's time passed.
#include "callalerts.h"
#include "core_double.h"
#include "incoming_support.h"
#include "popupbridge.h"
#include "screen_test.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QtQuickTest/quicktest.h>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

#include <memory>

using Incoming::ring;

namespace {

/* The text of a shown line of the card; "<hidden>" for a hidden one. */
QString lineOf(QObject *root, const char *name)
{
	auto *item = root->findChild<QQuickItem *>(name);
	return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<hidden>");
}

} // namespace

class TestIncomingWindows : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void cardLines_data();
	void cardLines();
	void keysLineFollowsTheKeys_data();
	void keysLineFollowsTheKeys();
	void windowSizeAndHints();
	void aLongNameReadsWhole_data();
	void aLongNameReadsWhole();
	void windowFollowsItsCall();
	void windowClosesWhenTheCallIsGone_data();
	void windowClosesWhenTheCallIsGone();
	void answerClosesAtOnce();
	void declineWaitsForTheCall();
	void popupShowsAndPlaces_data();
	void popupShowsAndPlaces();
	void popupFollowsItsLines();
	void popupAnswerWritesOneLine();
	void popupLanguageAndTheme();
	void unmovedClickIsIgnored_data();
	void unmovedClickIsIgnored();
	void unmovedClickTakenOnceTheGuardEnds();

private:
	/* The window shown again with the pointer resting on its button, as
	 * a window that appears under the pointer: the button's centre in
	 * the window. */
	QPoint showUnder(QQuickWindow *window, const char *button);
	/* The window's click guard. */
	static QObject *guardOf(QQuickWindow *window);
	QQuickWindow *incomingWindow(const QString &call);
	void click(QQuickWindow *window, const char *button);
	/* The popup's window with its bridge, as the popup process has them. */
	QQuickWindow *popupWindow();

	std::unique_ptr<CallAlerts> alerts_;
	std::unique_ptr<QBuffer> popupOut_;
	std::unique_ptr<Bridge> popup_;
};

void TestIncomingWindows::init()
{
	ScreenTest::init();
	alerts_ = std::make_unique<CallAlerts>(core_.get(), "xcb");
	popupOut_ = std::make_unique<QBuffer>();
	popupOut_->open(QIODevice::WriteOnly);
	popup_ = std::make_unique<Bridge>(theme_.get(), popupOut_.get());
	setContext("Alerts", alerts_.get());
	setContext("IncomingCall", popup_.get());
}

void TestIncomingWindows::cleanup()
{
	dropRoot();
	popup_.reset();
	alerts_.reset();
	ScreenTest::cleanup();
}

QQuickWindow *TestIncomingWindows::incomingWindow(const QString &call)
{
	auto *window = qobject_cast<QQuickWindow *>(
		create("IncomingWindow { callId: \"" + call.toUtf8() + "\" }"));
	if (!window)
		return nullptr;
	QVariant ringing;
	QMetaObject::invokeMethod(window, "refresh", Q_RETURN_ARG(QVariant, ringing));
	if (ringing.toBool())
		window->show();
	return window;
}

void TestIncomingWindows::click(QQuickWindow *window, const char *button)
{
	ScreenTest::click(window->findChild<QQuickItem *>(button));
}

QQuickWindow *TestIncomingWindows::popupWindow()
{
	create("qrc:/qt/qml/SvIlo/calls/IncomingPopup.qml");
	return window_;
}

void TestIncomingWindows::cardLines_data()
{
	QTest::addColumn<QString>("display");
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("place");
	QTest::addColumn<QString>("nameLine");
	QTest::addColumn<QString>("numberLine");

	QTest::newRow("name, number and place") << "Ann Lee" << "5145550100" << "Montréal, QC"
						<< "Ann Lee" << "5145550100  ·  Montréal, QC";
	QTest::newRow("the number as name, with a place") << "5145550100" << "5145550100" << "Laval, QC"
							  << "5145550100" << "Laval, QC";
	QTest::newRow("the number as name, no place") << "5145550100" << "5145550100" << ""
						      << "5145550100" << "<hidden>";
	QTest::newRow("no name") << "" << "5145550100" << "" << "" << "5145550100";
	QTest::newRow("markup stays text") << "<b>Ann</b>" << "" << "" << "<b>Ann</b>" << "<hidden>";
}

void TestIncomingWindows::cardLines()
{
	QFETCH(QString, display);
	QFETCH(QString, number);
	QFETCH(QString, place);
	QFETCH(QString, nameLine);
	QFETCH(QString, numberLine);
	QObject *window = create("Window { visible: true; width: 340; height: 200\n"
				 " IncomingCard { objectName: \"card\"; anchors.fill: parent } }");
	QVERIFY(window);
	QObject *card = window->findChild<QObject *>("card");
	card->setProperty("display", display);
	card->setProperty("number", number);
	card->setProperty("place", place);
	QCOMPARE(lineOf(card, "nameLine"), nameLine);
	QCOMPARE(lineOf(card, "numberLine"), numberLine);
	QCOMPARE(lineOf(card, "keysLine"), QString("<hidden>"));
	/* The name line keeps its height, also when empty. */
	QVERIFY(card->findChild<QQuickItem *>("nameLine")->height() > 0);
}

void TestIncomingWindows::keysLineFollowsTheKeys_data()
{
	QTest::addColumn<QString>("answer");
	QTest::addColumn<QString>("decline");
	QTest::addColumn<QString>("line");
	QTest::newRow("both") << "Ctrl+Alt+A" << "Ctrl+Alt+R"
			      << "Ctrl+Alt+A answers  ·  Ctrl+Alt+R declines";
	QTest::newRow("answer only") << "Ctrl+Alt+A" << "" << "Ctrl+Alt+A answers";
	QTest::newRow("decline only") << "" << "Ctrl+Alt+R" << "Ctrl+Alt+R declines";
	QTest::newRow("none") << "" << "" << "<hidden>";
}

void TestIncomingWindows::keysLineFollowsTheKeys()
{
	QFETCH(QString, answer);
	QFETCH(QString, decline);
	QFETCH(QString, line);
	ring("c1");
	alerts_->setShortcuts("F1", "F2");
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	QCOMPARE(lineOf(window, "keysLine"), QString("F1 answers  ·  F2 declines"));
	/* New keys show in the open window at once. */
	alerts_->setShortcuts(answer, decline);
	QCOMPARE(lineOf(window, "keysLine"), line);
}

void TestIncomingWindows::windowSizeAndHints()
{
	/* Known only by its number (shown once), no keys: a card shorter
	 * than the floor. */
	ring("c1");
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	QCOMPARE(lineOf(window, "numberLine"), QString("<hidden>"));
	QCOMPARE(window->width(), 340);
	QCOMPARE(window->height(), 150);
	QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
	QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
	QVERIFY(window->flags() & Qt::FramelessWindowHint);
	QCOMPARE(window->title(), QString("Incoming call"));
	/* A name, its number and the keys make it taller than the floor, in
	 * whole pixels, at once (before the layout's next polish). */
	alerts_->setShortcuts("Ctrl+Alt+A", "Ctrl+Alt+R");
	ring("c1", "incoming", "Ann Lee");
	QObject *card = window->contentItem()->childItems().constFirst();
	QVERIFY(card->property("implicitHeight").toReal() > 150);
	QCOMPARE(window->height(), int(card->property("implicitHeight").toReal()));
	/* The sum is the laid-out column's. */
	QVERIFY(QTest::qWaitForWindowExposed(window));
	auto *buttons = window->findChild<QQuickItem *>("answerButton");
	const qreal bottom = buttons->mapToScene(QPointF(0, buttons->height())).y();
	QCOMPARE(qRound(bottom + 16), window->height());
}

void TestIncomingWindows::aLongNameReadsWhole_data()
{
	QTest::addColumn<bool>("popup");
	QTest::newRow("the program's window") << false;
	QTest::newRow("the popup's window") << true;
}

/* A caller's name longer than the card's width (another line of this
 * computer, named with its line) wraps onto a second line, drawn whole
 * inside the window above the number, the buttons still inside it. */
void TestIncomingWindows::aLongNameReadsWhole()
{
	QFETCH(bool, popup);
	const QString name = QStringLiteral("Support (Demo Inc.) (support)");
	QQuickWindow *window = nullptr;
	if (popup) {
		window = popupWindow();
		QVERIFY(window);
		popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"display", name},
								{"number", "5145550100"}, {"keys", "F1 answers"},
								{"mode", "window_center"}}}});
	} else {
		alerts_->setShortcuts("F1", "");
		ring("c1", "incoming", name);
		window = incomingWindow("c1");
	}
	QVERIFY(window && window->isVisible());
	QVERIFY(QTest::qWaitForWindowExposed(window));
	QVERIFY(QQuickTest::qWaitForPolish(window));
	auto *nameLine = window->findChild<QQuickItem *>("nameLine");
	auto *numberLine = window->findChild<QQuickItem *>("numberLine");
	auto *answer = window->findChild<QQuickItem *>("answerButton");
	QCOMPARE(nameLine->property("text").toString(), name);
	QVERIFY(!nameLine->property("truncated").toBool());
	QCOMPARE(nameLine->property("lineCount").toInt(), 2);
	const QRectF drawn = nameLine->mapRectToScene(
		QRectF(0, 0, nameLine->property("contentWidth").toReal(), nameLine->property("contentHeight").toReal()));
	QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(drawn));
	QVERIFY(drawn.bottom() <= numberLine->mapToScene({0, 0}).y());
	QCOMPARE(numberLine->property("text").toString(), QString("5145550100"));
	QVERIFY(answer->mapToScene({0, answer->height()}).y() <= window->height());
}

void TestIncomingWindows::windowFollowsItsCall()
{
	deliver("call.state", {{"call", "c1"}, {"state", "incoming"}, {"dir", "in"},
			       {"account", "l1"}, {"peer", "sip:5145550100@127.0.0.1"}});
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	const QString first = lineOf(window, "nameLine");
	/* A name that arrives later replaces the number in the name line. */
	ring("c1", "incoming", "Ann Lee");
	QCOMPARE(lineOf(window, "nameLine"), QString("Ann Lee"));
	QVERIFY(first != QString("Ann Lee"));
	QVERIFY(window->isVisible());
}

void TestIncomingWindows::windowClosesWhenTheCallIsGone_data()
{
	QTest::addColumn<QString>("how");
	QTest::newRow("answered elsewhere") << "established";
	QTest::newRow("given up by the caller") << "ended";
	QTest::newRow("never there") << "none";
}

void TestIncomingWindows::windowClosesWhenTheCallIsGone()
{
	QFETCH(QString, how);
	ring("c1");
	ring("c2");
	QQuickWindow *window = incomingWindow(how == "none" ? "c9" : "c1");
	QVERIFY(window);
	/* A call gone before its window was placed: never shown. */
	QCOMPARE(window->isVisible(), how != "none");
	if (how == "established")
		ring("c1", "established");
	else if (how == "ended")
		ring("c1", "ended");
	QTRY_VERIFY(!window->isVisible());
}

void TestIncomingWindows::answerClosesAtOnce()
{
	ring("c1");
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	QVERIFY(QTest::qWaitForWindowExposed(window));
	click(window, "answerButton");
	QCOMPARE(countOf("call.answer"), 1);
	QCOMPARE(CoreDouble::lastCommand("call.answer").value("call").toString(), QString("c1"));
	QVERIFY(!window->isVisible());
}

void TestIncomingWindows::declineWaitsForTheCall()
{
	ring("c1");
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	QVERIFY(QTest::qWaitForWindowExposed(window));
	click(window, "declineButton");
	QCOMPARE(CoreDouble::lastCommand("call.hangup").value("code").toInt(), 486);
	QVERIFY(window->isVisible());
	/* Still up: a second click asks again. */
	click(window, "declineButton");
	QCOMPARE(countOf("call.hangup"), 2);
	ring("c1", "ended");
	QVERIFY(!window->isVisible());
}

void TestIncomingWindows::popupShowsAndPlaces_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QPoint>("at");
	/* Height 150: the middle has its top at one third of the free height. */
	QTest::newRow("middle") << "window_center" << QPoint(790, 310);
	QTest::newRow("corner") << "window_corner" << QPoint(1556, 24);
	QTest::newRow("empty mode") << "" << QPoint(790, 310);
}

void TestIncomingWindows::popupShowsAndPlaces()
{
	QFETCH(QString, mode);
	QFETCH(QPoint, at);
	QQuickWindow *window = popupWindow();
	QVERIFY(window);
	QVERIFY(!window->isVisible());
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"display", "5145550100"},
							{"number", "5145550100"}, {"mode", mode},
							{"lang", "en"}, {"dark", false}}}});
	QVERIFY(window->isVisible());
	QCOMPARE(window->size(), QSize(340, 150));
	QCOMPARE(window->position(), at);
	QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
}

void TestIncomingWindows::popupFollowsItsLines()
{
	QQuickWindow *window = popupWindow();
	QVERIFY(window);
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"display", "Ann Lee"},
							{"number", "5145550100"}, {"place", "Montréal, QC"},
							{"keys", "Ctrl+Alt+A answers"},
							{"mode", "window_corner"}}}});
	QVERIFY(window->isVisible());
	QCOMPARE(lineOf(window, "nameLine"), QString("Ann Lee"));
	QCOMPARE(lineOf(window, "numberLine"), QString("5145550100  ·  Montréal, QC"));
	QCOMPARE(lineOf(window, "keysLine"), QString("Ctrl+Alt+A answers"));
	QCOMPARE(window->position(), QPoint(1920 - 340 - 24, 24));
	/* A second call replaces the first's texts without moving. */
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c2"}, {"display", "Bob"},
							{"mode", "window_center"}}}});
	QCOMPARE(lineOf(window, "nameLine"), QString("Bob"));
	QCOMPARE(window->position(), QPoint(1556, 24));
	popup_->handle(QJsonObject{{"close", "c1"}});
	QVERIFY(window->isVisible());
	QCOMPARE(popup_->call(), QString("c2"));
	popup_->handle(QJsonObject{{"other", 1}});
	QVERIFY(window->isVisible());
	popup_->handle(QJsonObject{{"close", "c2"}});
	QVERIFY(!window->isVisible());
}

void TestIncomingWindows::popupAnswerWritesOneLine()
{
	QQuickWindow *window = popupWindow();
	QVERIFY(window);
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c7"}, {"display", "Ann Lee"}}}});
	QVERIFY(QTest::qWaitForWindowExposed(window));
	click(window, "answerButton");
	QCOMPARE(popupOut_->data(), QByteArray("{\"answer\":\"c7\"}\n"));
	QVERIFY(!window->isVisible());
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c8"}}}});
	QVERIFY(QTest::qWaitForWindowExposed(window));
	click(window, "declineButton");
	QCOMPARE(popupOut_->data(), QByteArray("{\"answer\":\"c7\"}\n{\"decline\":\"c8\"}\n"));
	QVERIFY(!window->isVisible());
}

void TestIncomingWindows::popupLanguageAndTheme()
{
	QQuickWindow *window = popupWindow();
	QVERIFY(window);
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"lang", "fr"}, {"dark", true}}}});
	QCOMPARE(popup_->language(), QString("fr"));
	QCOMPARE(window->title(), QString("Appel entrant"));
	QCOMPARE(window->findChild<QQuickItem *>("answerButton")->property("text").toString(),
		 QString("Répondre"));
	QVERIFY(theme_->dark());
	popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"lang", "xx"}, {"dark", false}}}});
	/* No catalogue for that code: the source texts. */
	QCOMPARE(window->title(), QString("Incoming call"));
	QVERIFY(!theme_->dark());
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat).value("ui/theme").toString(),
		 QString("light"));
}

QPoint TestIncomingWindows::showUnder(QQuickWindow *window, const char *button)
{
	if (!QTest::qWaitForWindowExposed(window) || !QQuickTest::qWaitForPolish(window))
		return {};
	const QPoint at = centreOf(window->findChild<QQuickItem *>(button));
	window->hide();
	QCursor::setPos(window->mapToGlobal(at));
	window->show();
	return QTest::qWaitForWindowExposed(window) ? at : QPoint();
}

QObject *TestIncomingWindows::guardOf(QQuickWindow *window)
{
	for (QObject *child : window->findChildren<QObject *>())
		if (child->inherits("ClickGuard"))
			return child;
	return nullptr;
}

/* A click on a button of a window that showed under the resting pointer
 * does nothing, a second one neither; once the pointer moved over the
 * window, a click there is taken. The guard's time made long: by the
 * setting for the program's window, on the guard for the popup's. */
void TestIncomingWindows::unmovedClickIsIgnored_data()
{
	QTest::addColumn<bool>("popup");
	QTest::addColumn<QByteArray>("button");
	QTest::addColumn<QByteArray>("taken");
	QTest::newRow("window, Answer") << false << QByteArray("answerButton") << QByteArray("call.answer");
	QTest::newRow("window, Decline") << false << QByteArray("declineButton") << QByteArray("call.hangup");
	QTest::newRow("popup, Answer") << true << QByteArray("answerButton") << QByteArray("{\"answer\":\"c1\"}\n");
}

void TestIncomingWindows::unmovedClickIsIgnored()
{
	QFETCH(bool, popup);
	QFETCH(QByteArray, button);
	QFETCH(QByteArray, taken);
	const auto done = [&] { return popup ? popupOut_->data() == taken : countOf(QString(taken)) > 0; };
	QQuickWindow *window = nullptr;
	if (popup) {
		window = popupWindow();
		QVERIFY(window && guardOf(window));
		guardOf(window)->setProperty("guardMs", 3600000);
		popup_->handle(QJsonObject{{"show", QJsonObject{{"call", "c1"}, {"display", "Ann Lee"}}}});
	} else {
		core_->setPref("incoming/click_guard_ms", 3600000);
		ring("c1");
		window = incomingWindow("c1");
	}
	QVERIFY(window);
	const QPoint at = showUnder(window, button);
	QVERIFY(!at.isNull());
	QObject *guard = guardOf(window);
	QCOMPARE(guard->property("armed").toBool(), false);

	for (int click = 1; click <= 2; ++click) {
		QTest::mouseClick(window, Qt::LeftButton, {}, at);
		QCOMPARE(guard->property("ignored").toInt(), click);
		QVERIFY(!done());
		QVERIFY(window->isVisible());
	}
	/* A drift of the hand is no move; one beyond the drag distance is. */
	QTest::mouseMove(window, at + QPoint(2, 1));
	QVERIFY(!guard->property("armed").toBool());
	QTest::mouseMove(window, at + QPoint(QGuiApplication::styleHints()->startDragDistance() + 1, 2));
	QVERIFY(guard->property("armed").toBool());
	QTest::mouseClick(window, Qt::LeftButton, {}, at);
	QVERIFY(done());
}

/* With a short guard, a click that comes after it, unmoved, is taken. */
void TestIncomingWindows::unmovedClickTakenOnceTheGuardEnds()
{
	core_->setPref("incoming/click_guard_ms", 1);
	ring("c1");
	QQuickWindow *window = incomingWindow("c1");
	QVERIFY(window);
	const QPoint at = showUnder(window, "answerButton");
	QVERIFY(!at.isNull());
	QTRY_VERIFY(guardOf(window)->property("armed").toBool());
	QTest::mouseClick(window, Qt::LeftButton, {}, at);
	QCOMPARE(countOf("call.answer"), 1);
	QCOMPARE(guardOf(window)->property("ignored").toInt(), 0);
}

QTEST_MAIN(TestIncomingWindows)
#include "tst_incomingwindows.moc"
