// The dialer page offscreen with a scripted core: what a typed, tapped,
// pasted or picked number becomes on its way to Core.dial, the contact
// matches, the line and caller-ID choice, the side links and the probe
// reports by which these tests find the controls they click; the empty
// field draws no cursor through its placeholder; the foot stands whole in
// both languages.
#include "core_double.h"
#include "dialer_test.h"
#include "posted_work.h"
#include "quick_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <functional>

namespace {

// Builds the QML text of a window that holds only the page. The page fills the window, so the two
// sizes given here are the page's own, and a test chooses a layout by its width alone. The host
// hands handleKey's answer to event.accepted, so a key that the page refuses counts as not taken.
QByteArray pageQml(int width, int height)
{
	/* The host forwards the keys that no control took, as the main
	 * window does; "elsewhere" holds the focus away from the field. */
	return "import QtQuick\nimport SvIlo\n"
	       "Window { width: " + QByteArray::number(width) + "; height: " +
	       QByteArray::number(height) + "; visible: true\n"
	       " Item { anchors.fill: parent\n"
	       "  Keys.onPressed: (event) => event.accepted = page.handleKey(event)\n"
	       "  DialerPage { id: page; objectName: 'dialer'; anchors.fill: parent }\n"
	       "  Item { objectName: 'elsewhere' } } }";
}

// Both names begin with "Ann" and both numbers hold "55", so "an" and "55" each match the two of
// them, while "ann" has Ann Lee's number as its first match. Tests count drawn rows by "Ann": a
// contact added here must keep to that.
const QJsonArray twoContacts{contactRecord("c1", "Ann Lee", {"5550100111"}),
			     contactRecord("c2", "Annie Roy", {"5550100222"})};

// One entry of a line's "caller_ids". The extra keys are inserted after the number, so a "number"
// among them would replace n.
QJsonObject number(const QString &n, const QJsonObject &extra = {})
{
	QJsonObject c{{"number", n}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		c.insert(it.key(), it.value());
	return c;
}

/* Line a (100) with a main number and two more, line b (200) with one. */
const QJsonArray linesWithNumbers{
	QJsonObject{{"id", "a"}, {"aor", "sip:100@127.0.0.1"},
		    {"caller_ids", QJsonArray{number("5550100100", {{"main", true}, {"label", "HQ"}}),
					      number("5550100200", {{"label", "Sales"}}),
					      number("5550100300")}}},
	QJsonObject{{"id", "b"}, {"aor", "sip:200@127.0.0.1"},
		    {"caller_ids", QJsonArray{number("5550200100", {{"main", true}})}}}};

// Lines without "caller_ids": typing on them asks the core for no caller ID, so the only request a
// test finds after a click is the call's own.
const QJsonArray twoPlainLines{QJsonObject{{"id", "a"}, {"aor", "sip:100@127.0.0.1"}},
			       QJsonObject{{"id", "b"}, {"aor", "sip:200@127.0.0.1"}}};

// The core's good answer to a suggestion request, with the proposed caller ID only: neither
// "choices" nor "ask", which the answers to a call's request carry.
QJsonObject pick(const QString &n)
{
	return {{"ok", true}, {"data", QJsonObject{{"pick", n}}}};
}

} // namespace

// Most tests script the core first (contacts, lines, settings, call log), then show the page, act
// on it by keys or by clicks at reported points, and read the commands sent. A call shows first as
// a suggestion request, which suggestedFor() gives as "number@line"; nothing follows the @ when no
// line is named, and "-" stands for an empty number. "call.dial" follows once that request is
// answered, so many tests stop at the request.
class TestDialer : public DialerTest
{
	Q_OBJECT

private slots:
	// Qt Test pairs a test with its rows by name: the slot with "_data" runs first, then the test
	// runs once for each row. Renaming one of a pair without the other leaves the test without its
	// columns.
	void placeholderFollowsTheCalls_data();
	void placeholderFollowsTheCalls();
	void whatIsCalled_data();
	void whatIsCalled();
	void directoryMatchIsCalledInItsDialableForm();
	void emptyNumberBringsBackTheLastCalled_data();
	void emptyNumberBringsBackTheLastCalled();
	void doubleClickPlacesOneCall_data();
	void doubleClickPlacesOneCall();
	void keypadTypesWithTones();
	void digitsGoToTheOpenKeypad();
	void keysForwardedByTheHost();
	void matches_data();
	void matches();
	void escapeAndBackgroundCloseMatches();
	void matchIsCalledOnItsLine();
	void paste_data();
	void paste();
	void oneLine();
	void severalLines_data();
	void severalLines();
	void lineLastCalledOnIsProposed();
	void callsGoOutOnTheLineShown();
	void callerIdMenu();
	void pickedCallerIdIsDropped_data();
	void pickedCallerIdIsDropped();
	void lateSuggestionIsIgnored();
	void lineWithoutCallerIds();
	void voicemailButton_data();
	void voicemailButton();
	void sideLinks_data();
	void sideLinks();
	void frenchTexts();
	void workIsCoalescedPerPass();
	void lowWindowScrollsToTheLinks();
	void thePlaceholderShowsNoCursor_data();
	void thePlaceholderShowsNoCursor();
	void theFootStandsWhole_data();
	void theFootStandsWhole();
	void theColumnStaysPutWhileANumberIsTyped();

private:
	// The default width lies under the 792 px from which the matches stand beside the field, so
	// tests that give no size get them in the field's own column.
	bool showPage(int width = 700, int height = 820);
	QObject *page() const { return item("dialer"); }
	// The page's number, not the field's own text; blanks that were typed are still in it.
	QString typed() const { return page()->property("number").toString(); }
	QQuickItem *field() const { return item("numberField"); }
	/* A fresh "dialer" report. */
	QJsonObject report();
	// Centre of a keypad key in window coordinates, for a key out of "123456789*0#".
	QPoint keyAt(const QString &key);
	void chooseLine(const QString &label);
	// Counts from 0 in the order in which the menu lists the numbers, so 2 is the third.
	void pickCallerId(int index);
};

// Scripted state that the page should find on opening must be delivered before this call. False
// comes back when the window does not show or holds no page, so callers wrap it in QVERIFY.
bool TestDialer::showPage(int width, int height)
{
	if (!show(pageQml(width, height)))
		return false;
	// Work that the page posted to the event loop while it was created runs here, before the
	// test's first look.
	QCoreApplication::processEvents();
	return page() != nullptr;
}

// The object returned is a copy of one moment and does not follow the page: ask again after each
// action whose effect is to be read. Some tests still click at a button's point from an earlier
// report, which holds because typing does not move the column.
QJsonObject TestDialer::report()
{
	return probe(page(), "dialer");
}

// The place is worked out from the keypad's top left corner: a step is 64 + 18 = 82 px across and
// 64 + 10 = 74 px down, and 32 px leads to a key's middle. "0" has index 10, so column 1 and row
// 3: 114 px right and 254 px down. A key missing from the order gives index -1 and a point left of
// the keypad.
QPoint TestDialer::keyAt(const QString &key)
{
	/* Keys of 64 px, 18 px apart in a row and 10 px between rows. */
	static const QString order = "123456789*0#";
	const QJsonArray rect = report().value("keypadRect").toArray();
	const int i = int(order.indexOf(key));
	return {rect.at(0).toInt() + 32 + (i % 3) * 82, rect.at(1).toInt() + 32 + (i / 3) * 74};
}

// Goes through the real list, as a user would: click the box, wait for the entry, click the entry.
// The label is the text shown, "200", not the line's id "b". A failed check returns from this
// helper only and not from the test that called it.
void TestDialer::chooseLine(const QString &label)
{
	QVERIFY(clickAt(report().value("linePick")));
	/* The open list's entry that reads the line's label. */
	const std::function<QQuickItem *(QQuickItem *)> shownEntry = [&](QQuickItem *from) -> QQuickItem * {
		// Searched depth first. A hidden item is skipped with all that is under it, so entries of
		// a list that is not open are not found.
		for (QQuickItem *child : from->childItems()) {
			if (!child->isVisible())
				continue;
			// The class is matched by name, which spares a private Qt header; the text must be the
			// same as the label, not just contain it.
			if (child->inherits("QQuickItemDelegate") && child->property("text").toString() == label)
				return child;
			if (QQuickItem *entry = shownEntry(child))
				return entry;
		}
		return nullptr;
	};
	// The list may take some passes of the event loop to open, so the search is run again until it
	// finds the entry.
	QQuickItem *entry = nullptr;
	QTRY_VERIFY((entry = shownEntry(window()->contentItem())));
	// An entry can be found before it is laid out; its centre is taken only once the window is
	// polished, or the click could land elsewhere.
	QVERIFY(QQuickTest::qWaitForPolish(window()));
	QVERIFY(clickAt(centreOf(entry)));
}

// Opens the menu from the chip and clicks the entry at the place that the menu itself reported.
void TestDialer::pickCallerId(int index)
{
	// Counted before the click, so that the report of an earlier opening is not taken for this
	// one, with places that no longer hold.
	const int before = probeCount("caller-id-menu");
	QVERIFY(clickAt(report().value("callerIdChip")));
	QTRY_VERIFY(probeCount("caller-id-menu") > before);
	const QJsonArray items = lastProbe("caller-id-menu").value("items").toArray();
	QVERIFY(index < items.size());
	QVERIFY(clickAt(items.at(index).toObject().value("pos")));
}

void TestDialer::placeholderFollowsTheCalls_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<bool>("callUp");
	QTest::addColumn<QString>("placeholder");

	QTest::newRow("no call") << "en" << false << "Number or name";
	QTest::newRow("a call up") << "en" << true << "Number for a new call";
	QTest::newRow("no call, French") << "fr" << false << "Numéro ou nom";
	QTest::newRow("a call up, French") << "fr" << true << "Numéro du nouvel appel";
}

// Covers the empty field, then one digit. The placeholder is 20 px high, or at least 16 where it
// must shrink to fit; typed text is 30 px. The field's width is 224 px, the box's 320 less 48 at
// each end, and the text stays centred over the keypad.
void TestDialer::placeholderFollowsTheCalls()
{
	QFETCH(QString, language);
	QFETCH(bool, callUp);
	QFETCH(QString, placeholder);

	core_->setProperty("languageMode", language);
	QVERIFY(showPage());
	if (callUp)
		CoreDouble::deliver(callEvent("c1", "outgoing"));
	QCOMPARE(field()->property("placeholderText").toString(), placeholder);
	// Taken while the field is empty: the sizes below are the placeholder's, and a new report is
	// needed once the digit is typed.
	QJsonObject r = report();
	QVERIFY(r.value("focus").toBool());
	/* 20 px, smaller only where the placeholder would not fit (the
	 * French one of a further call); it always shows whole. */
	const bool fitsAt20 = !(language == "fr" && callUp);
	QCOMPARE(r.value("pixelSize").toInt() == 20, fitsAt20);
	QVERIFY(r.value("pixelSize").toInt() >= 16);
	QVERIFY(r.value("placeholderWidth").toDouble() <= r.value("width").toDouble());
	type("5");
	r = report();
	QCOMPARE(r.value("pixelSize").toInt(), 30);
	QCOMPARE(r.value("text").toString(), QString("5"));
	/* The field's box stays where it was: only the page's size places it. */
	QCOMPARE(r.value("width").toDouble(), 320.0 - 96);
	QCOMPARE(r.value("textCenter").toDouble(), r.value("keypadCenter").toDouble());
}

// "to" is the number as it goes to the core: blanks are taken out, a name becomes its first
// match's number, and a name that matches nobody goes as typed without its blanks ("zed q" as
// "zedq"). "enter" chooses the Return key over a click on the call button.
void TestDialer::whatIsCalled_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<bool>("escapeFirst");
	QTest::addColumn<bool>("enter");
	QTest::addColumn<QString>("to");

	QTest::newRow("number with blanks") << "+1 555 010 0100" << false << false << "+15550100100";
	QTest::newRow("address") << "sip:ann@example.com" << false << true << "sip:ann@example.com";
	QTest::newRow("star code") << "*97" << false << false << "*97";
	QTest::newRow("name calls its first match") << "ann" << false << true << "5550100111";
	QTest::newRow("name with the matches closed") << "ann" << true << false << "5550100111";
	QTest::newRow("name without matches") << "zed q" << false << true << "zedq";
}

void TestDialer::whatIsCalled()
{
	QFETCH(QString, text);
	QFETCH(bool, escapeFirst);
	QFETCH(bool, enter);
	QFETCH(QString, to);

	// Contacts and the registered line are in place before the page shows. With this single line
	// the request names none, hence the bare @ at the end of what is expected.
	setContacts(twoContacts);
	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	QVERIFY(showPage());
	type(text);
	// Escape closes the list but keeps the text. The name must still find its first match then, so
	// the list being shown is no condition for the call.
	if (escapeFirst) {
		QVERIFY(report().value("shown").toBool());
		QTest::keyClick(window(), Qt::Key_Escape);
		QVERIFY(!report().value("shown").toBool());
		QCOMPARE(typed(), text);
	}
	CoreDouble::clearCommands();
	if (enter)
		QTest::keyClick(window(), Qt::Key_Return);
	else
		QVERIFY(clickAt(report().value("callButton")));
	QCOMPARE(suggestedFor(), QStringList{to + "@"});
	// The field is emptied as soon as the call is asked for, before the core has answered.
	QCOMPARE(typed(), QString());
}

/* "bob" and Enter calls the directory's number as a number, not with the
 * brackets and dash the directory writes it with. */
void TestDialer::directoryMatchIsCalledInItsDialableForm()
{
	// The + is kept while the brackets and the dash go: "+1(514)555-0102" is asked for as
	// "+15145550102".
	setDirectory({QJsonObject{{"name", "Bob Roy"}, {"number", "+1(514)555-0102"}}});
	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	QVERIFY(showPage());
	type("bob");
	CoreDouble::clearCommands();
	QTest::keyClick(window(), Qt::Key_Return);
	QCOMPARE(suggestedFor(), QStringList{"+15145550102@"});
}

// Two entries stand before the one to bring back: an incoming call and an outgoing one without a
// number. Both must be passed over to reach 5550000002. With incoming calls alone there is nothing
// to bring back.
void TestDialer::emptyNumberBringsBackTheLastCalled_data()
{
	QTest::addColumn<QJsonArray>("history");
	QTest::addColumn<QString>("last");

	const QJsonObject in{{"dir", "in"}, {"number", "5550000001"}, {"account", "a"}};
	QTest::newRow("outgoing call in the history")
		<< QJsonArray{in, QJsonObject{{"dir", "out"}, {"number", ""}},
			      QJsonObject{{"dir", "out"}, {"number", "5550000002"}}}
		<< "5550000002";
	QTest::newRow("no outgoing call") << QJsonArray{in} << "";
}

// The first click on the call button only writes the last number called into the field, with the
// cursor at its end; the second click calls it. Between the two no request may leave, so that the
// user sees the number before it is called.
void TestDialer::emptyNumberBringsBackTheLastCalled()
{
	QFETCH(QJsonArray, history);
	QFETCH(QString, last);

	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	setCallLog(history);
	QVERIFY(showPage());
	// Three blanks count as an empty number: they neither enable a call nor hide the last number
	// called.
	type("   ");
	const QJsonObject r = report();
	QCOMPARE(r.value("lastDialed").toString(), last);
	QCOMPARE(r.value("callEnabled").toBool(), !last.isEmpty());
	CoreDouble::clearCommands();
	// With nothing to bring back, Return sends no request and leaves even the blanks in the field.
	if (last.isEmpty()) {
		QTest::keyClick(window(), Qt::Key_Return);
		QVERIFY(suggestedFor().isEmpty());
		QCOMPARE(typed(), QString("   "));
		return;
	}
	QVERIFY(clickAt(r.value("callButton")));
	QCOMPARE(typed(), last);
	QCOMPARE(field()->property("cursorPosition").toInt(), last.size());
	QVERIFY(field()->hasActiveFocus());
	QVERIFY(suggestedFor().isEmpty());
	QVERIFY(clickAt(r.value("callButton")));
	QCOMPARE(suggestedFor(), QStringList{last + "@"});
}

// The second row is the harder one: the first click empties the field, and on an empty field the
// same button brings back the last number called, so the second click has something it could act
// on.
void TestDialer::doubleClickPlacesOneCall_data()
{
	QTest::addColumn<QJsonArray>("history");

	QTest::newRow("first call") << QJsonArray{};
	QTest::newRow("with a number to bring back")
		<< QJsonArray{QJsonObject{{"dir", "out"}, {"number", "5550000002"}}};
}

// Both clicks fall on the call button, and exactly one request may come of them.
void TestDialer::doubleClickPlacesOneCall()
{
	QFETCH(QJsonArray, history);

	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	setCallLog(history);
	QVERIFY(showPage());
	type("5551234");
	CoreDouble::clearCommands();
	QVERIFY(doubleClickAt(pointOf(report().value("callButton"))));
	// A request from the second click could still be waiting in the event loop; the count is taken
	// once all posted work has run.
	QVERIFY(postedWorkDone());
	QCOMPARE(suggestedFor(), QStringList{"5551234@"});
}

// The four clicks type "15#0" with one tone each. Holding 0 then adds a +, not a second 0, and the
// tone list stays at four, so the + has no tone. The focus is in the field at the end.
void TestDialer::keypadTypesWithTones()
{
	QVERIFY(showPage());
	for (const char *key : {"1", "5", "#", "0"})
		QVERIFY(clickAt(keyAt(key)));
	const QPoint zero = pointOf(report().value("zero"));
	// Ties the spacing that keyAt() assumes to the place the page reports: when the keypad's
	// layout changes, this fails rather than the clicks going astray.
	QCOMPARE(zero, keyAt("0"));
	/* Held until the hold has made the 0 a + . */
	QTest::mousePress(window(), Qt::LeftButton, {}, zero);
	QTRY_COMPARE(typed(), QString("15#0+"));
	QTest::mouseRelease(window(), Qt::LeftButton, {}, zero);
	// Letting go after the hold adds nothing more to the number.
	QCOMPARE(typed(), QString("15#0+"));
	QCOMPARE(tones(), (QStringList{"1", "5", "#", "0"}));
	QVERIFY(report().value("focus").toBool());
}

// With keysToDtmf set, digits and # from the keyboard leave the page as dtmfKey signals, while a
// letter still goes into the field: "5a#" gives two signals and the text "a". The page's own
// keypad is not diverted: a click on 7 types it and sends no signal.
void TestDialer::digitsGoToTheOpenKeypad()
{
	QVERIFY(showPage());
	page()->setProperty("keysToDtmf", true);
	// The page's signals are connected by their text form, since these tests reach it as a plain
	// QObject with no C++ class to name.
	QSignalSpy dtmf(page(), SIGNAL(dtmfKey(QString)));
	type("5a#");
	QCOMPARE(dtmf.count(), 2);
	QCOMPARE(dtmf.at(0).at(0).toString(), QString("5"));
	QCOMPARE(dtmf.at(1).at(0).toString(), QString("#"));
	QCOMPARE(typed(), QString("a"));
	QVERIFY(clickAt(keyAt("7")));
	QCOMPARE(typed(), QString("a7"));
	QCOMPARE(dtmf.count(), 2);
}

void TestDialer::keysForwardedByTheHost()
{
	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	QVERIFY(showPage());
	// A key that the page takes can move the focus into the field, so each press first puts it
	// back on the other item; otherwise the next key would go to the field directly and not
	// through the host.
	QQuickItem *elsewhere = item("elsewhere");
	const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
		elsewhere->forceActiveFocus();
		QTest::keyClick(window(), key, mods);
	};

	press(Qt::Key_7);
	QCOMPARE(typed(), QString("7"));
	QVERIFY(field()->hasActiveFocus());
	press(Qt::Key_B);
	QCOMPARE(typed(), QString("7b"));
	press(Qt::Key_Backspace);
	QCOMPARE(typed(), QString("7"));
	QVERIFY(field()->hasActiveFocus());
	// Alt with a digit, and a percent sign, are keys the page refuses: the number stays "7" and
	// the focus stays outside the field.
	press(Qt::Key_5, Qt::AltModifier);
	press(Qt::Key_Percent);
	QCOMPARE(typed(), QString("7"));
	QVERIFY(!field()->hasActiveFocus());

	CoreDouble::clearCommands();
	press(Qt::Key_Return);
	QCOMPARE(suggestedFor(), QStringList{"7@"});
	QCOMPARE(typed(), QString());

	type("12");
	// No contacts are set, so no list is open and one Escape is enough to empty the number.
	press(Qt::Key_Escape);
	QCOMPARE(typed(), QString());
}

// At least two characters are needed once the blanks around them are dropped. Widths 791 and 792
// stand on either side of the step at which the list moves beside the field. "height" is the last
// column, so each row gives it last.
void TestDialer::matches_data()
{
	QTest::addColumn<int>("width");
	QTest::addColumn<QString>("text");
	QTest::addColumn<int>("count");
	QTest::addColumn<bool>("shown");

	QTest::addColumn<int>("height");

	QTest::newRow("one character") << 700 << "a" << 0 << false << 820;
	QTest::newRow("blanks around one character") << 700 << " a " << 0 << false << 820;
	QTest::newRow("name under the field") << 700 << "an" << 2 << true << 820;
	/* The keypad that types digits is under the field: their matches
	 * show above it (the page beside the calls column, or at the
	 * smallest window), as many as there is room for. */
	QTest::newRow("digits above the field") << 791 << "55" << 2 << true << 820;
	QTest::newRow("digits above the field, low page") << 560 << "55" << 2 << true << 560;
	QTest::newRow("digits beside the field") << 792 << "55" << 2 << true << 820;
	QTest::newRow("name beside the field") << 1000 << "an" << 2 << true << 820;
}

// Works out from the page's size and the field's place where the list must be, and compares that
// with the reported rectangle. There are four places: beside the box, under it, above it for
// digits, and under the call button where there is no room above.
void TestDialer::matches()
{
	QFETCH(int, width);
	QFETCH(QString, text);
	QFETCH(int, count);
	QFETCH(bool, shown);
	QFETCH(int, height);

	setContacts(twoContacts);
	QVERIFY(showPage(width, height));
	type(text);
	const QJsonObject r = report();
	QCOMPARE(r.value("suggestions").toInt(), count);
	QCOMPARE(r.value("shown").toBool(), shown);
	// With no match there is no list to measure.
	if (count == 0)
		return;
	QCOMPARE(r.value("shownList").toArray(),
		 (QJsonArray{"Ann Lee · 5550100111", "Annie Roy · 5550100222"}));
	/* The field's box is 320 px wide with the field 48 px inside it. */
	const int boxX = qRound(r.value("x").toDouble() - 48);
	const int boxY = qRound(r.value("y").toDouble());
	const QJsonArray rect = r.value("matchesRect").toArray();
	// From 792 px on, the list is beside the box for digits and names alike; "digits" is therefore
	// true only on narrower pages, where the list and the keypad compete for the same column.
	const bool beside = width >= 792;
	const bool digits = !beside && text.at(0).isDigit();
	/* Above the field, the rows that fit between it and the page's top;
	 * on a page too low for one, under the call button. */
	const int roomAbove = (boxY - 4 - 16) / 40;
	// With the box at y = 70, (70 - 20) / 40 gives one row: the list is 48 px high and starts at
	// 70 - 4 - 48 = 18. As the division rounds down, a list above the box never starts higher than
	// 8 px from the page's top.
	const bool above = digits && roomAbove >= 1;
	const int rows = above ? qMin(count, roomAbove) : count;
	const QJsonArray call = r.value("callButton").toArray();
	// The box is 320 px wide and the gap 16, so a list beside it starts 336 px to the right of the
	// box's left edge.
	QCOMPARE(rect.at(0).toInt(), beside ? boxX + 320 + 16 : boxX);
	if (digits && !above)
		QVERIFY(rect.at(1).toInt() > call.at(1).toInt() + 24);
	else
		QCOMPARE(rect.at(1).toInt(), beside ? boxY : above ? boxY - 4 - (rows * 40 + 8) : boxY + 60 + 4);
	// Beside the box the list takes the free side less 32 px, at most 300: at 792 px that is 236 -
	// 32 = 204, at 1000 px 340 - 32 = 308 and so 300. In the column it is as wide as the box.
	QCOMPARE(rect.at(2).toInt(), beside ? qMin(300, (width - 320) / 2 - 32) : 320);
	QCOMPARE(rect.at(3).toInt(), rows * 40 + 8);
	/* Drawn whole within the page; digits' clear of the keypad. */
	QVERIFY(rect.at(1).toInt() >= 0 && rect.at(1).toInt() + rect.at(3).toInt() <= height);
	const QJsonArray pad = r.value("keypadRect").toArray();
	const int padTop = pad.at(1).toInt(), padBottom = padTop + pad.at(3).toInt();
	QVERIFY(!digits || rect.at(1).toInt() + rect.at(3).toInt() <= padTop || rect.at(1).toInt() >= padBottom);
	// The report names both matches even where fewer rows fit, so the rows are counted from the
	// texts drawn: each row has one with "Ann" in it.
	const QStringList drawn = visibleTexts(item("matches"));
	QVERIFY2(drawn.filter("Ann").size() == rows, qPrintable(drawn.join('\n')));
}

// Closing the list, by Escape or by a click on the page's empty corner, keeps the text, and the
// next character typed opens the list again. Only an Escape with the list already closed empties
// the number, hence the two at the end.
void TestDialer::escapeAndBackgroundCloseMatches()
{
	setContacts(twoContacts);
	QVERIFY(showPage());
	type("an");
	QVERIFY(report().value("shown").toBool());
	QTest::keyClick(window(), Qt::Key_Escape);
	QVERIFY(!report().value("shown").toBool());
	QCOMPARE(typed(), QString("an"));
	type("n");
	QVERIFY(report().value("shown").toBool());

	QVERIFY(clickAt({5, 5}));
	QVERIFY(!report().value("shown").toBool());
	QCOMPARE(typed(), QString("ann"));
	type("i");
	QVERIFY(report().value("shown").toBool());

	QTest::keyClick(window(), Qt::Key_Escape);
	QCOMPARE(typed(), QString("anni"));
	QTest::keyClick(window(), Qt::Key_Escape);
	QCOMPARE(typed(), QString());
}

// The default line is a, but the second contact's number last came in on line b. Typing a name
// leaves the line shown at a; calling the match goes out on b all the same.
void TestDialer::matchIsCalledOnItsLine()
{
	setContacts(twoContacts);
	setLines(twoPlainLines, {"registered", "registered"});
	coreSettings({{"calls.default_account", "a"}});
	setCallLog({QJsonObject{{"dir", "in"}, {"number", "5550100222"}, {"account", "b"}}});
	QVERIFY(showPage());
	type("an");
	const QJsonObject r = report();
	QCOMPARE(r.value("line").toString(), QString("a"));
	const QJsonArray rect = r.value("matchesRect").toArray();
	CoreDouble::clearCommands();
	// The middle of the second row: 4 px of margin, 40 for the first row, then half of the second.
	QVERIFY(clickAt({rect.at(0).toInt() + rect.at(2).toInt() / 2, rect.at(1).toInt() + 4 + 40 + 20}));
	QCOMPARE(suggestedFor(), QStringList{"5550100222@b"});
	QCOMPARE(typed(), QString());
}

// The number found goes in at the cursor: "99" at 2 in "1234" gives "129934", and "56" at 1 in
// "12" gives "1562". Two digits are enough to count as a number, while the lone 5 of the last row
// is not. "how" says whether the button, the field or the host gets the paste.
void TestDialer::paste_data()
{
	QTest::addColumn<QString>("before");
	QTest::addColumn<int>("cursor");
	QTest::addColumn<QString>("copied");
	QTest::addColumn<QString>("how");
	QTest::addColumn<QString>("after"); /* unchanged: no number found */

	QTest::newRow("button on the empty field")
		<< "" << 0 << "tel:+1 (555) 010-0100" << "button" << "+15550100100";
	QTest::newRow("shortcut at the cursor") << "1234" << 2 << "ext. 99" << "field" << "129934";
	QTest::newRow("shortcut forwarded by the host")
		<< "12" << 1 << "Room 56, second floor" << "host" << "1562";
	QTest::newRow("no number") << "12" << 1 << "call me at 5 today" << "field" << "12";
}

void TestDialer::paste()
{
	QFETCH(QString, before);
	QFETCH(int, cursor);
	QFETCH(QString, copied);
	QFETCH(QString, how);
	QFETCH(QString, after);

	QGuiApplication::clipboard()->setText(copied);
	// A row expects a notice exactly when its text stays the same, so a row whose paste succeeds
	// must change the text.
	const bool found = after != before;
	QVERIFY(showPage());
	QSignalSpy notice(core_.get(), &CoreBridge::notice);
	type(before);
	// Typing leaves the cursor at the end, so it is moved only afterwards.
	field()->setProperty("cursorPosition", cursor);
	if (how == "button") {
		QVERIFY(clickAt(report().value("paste")));
	} else {
		// With the focus away from the field, the shortcut reaches the page through the host's key
		// handler.
		if (how == "host")
			item("elsewhere")->forceActiveFocus();
		QTest::keySequence(window(), QKeySequence::Paste);
	}
	QCOMPARE(typed(), after);
	QCOMPARE(notice.count(), found ? 0 : 1);
	if (!found) {
		QCOMPARE(notice.at(0).at(0).toString(), QString("No phone number in what you copied"));
		return;
	}
	QVERIFY(field()->hasActiveFocus());
	// A null place means that the paste button is gone: it is offered on the empty field only.
	QCOMPARE(report().value("paste"), QJsonValue(QJsonValue::Null));
}

// With a single line there is no choice of line and no hint, and its status is written out
// instead. The core's pick wins over the line's main number, 5550100100, for the caller ID shown.
void TestDialer::oneLine()
{
	setLines({linesWithNumbers.at(0)}, {"registered"});
	QVERIFY(showPage());
	// "-" names the request that the page makes by itself for the empty number when it opens.
	answerCommand(suggestion("-"), pick("5550100200"));
	QJsonObject r = report();
	QCOMPARE(r.value("linePick"), QJsonValue(QJsonValue::Null));
	QVERIFY(!item("lineHint")->isVisible());
	QQuickItem *status = item("statusText");
	QVERIFY(status->isVisible());
	QCOMPARE(status->property("text").toString(), QString("Line 100"));
	QCOMPARE(item("statusDot")->property("color").value<QColor>(),
		 QColor(theme_->tokens().value("success").toString()));
	QCOMPARE(r.value("line").toString(), QString("a"));
	QCOMPARE(r.value("callerId").toString(), QString("5550100200"));
	QCOMPARE(item("callerIdChip")->property("label").toString(),
		 QString("Call with: (555) 010-0200"));

	type("5551234");
	CoreDouble::clearCommands();
	QVERIFY(clickAt(r.value("callButton")));
	// The page's own requests name the line ("-@a" in workIsCoalescedPerPass) and the call's does
	// not, so the bare @ shows that the first request after the click is the call's.
	QCOMPARE(suggestedFor().value(0), QString("5551234@"));
}

// The default line is b in each row. It is used only while it is registered: with b failed the
// call goes out on a, and with neither registered the first line, a, is shown. An empty "status"
// stands for no text at all.
void TestDialer::severalLines_data()
{
	QTest::addColumn<QStringList>("states");
	QTest::addColumn<QString>("dot");
	QTest::addColumn<QString>("status");
	QTest::addColumn<QString>("line");

	QTest::newRow("all registered") << QStringList{"registered", "registered"} << "success" << "" << "b";
	QTest::newRow("one failed") << QStringList{"registered", "failed"} << "danger"
				    << "Line 200 not connected, retrying…" << "a";
	QTest::newRow("none registered") << QStringList{"registering", "registering"} << "warning"
					 << "Line 100, 200 connecting…" << "a";
}

void TestDialer::severalLines()
{
	QFETCH(QStringList, states);
	QFETCH(QString, dot);
	QFETCH(QString, status);
	QFETCH(QString, line);

	setLines(twoPlainLines, states);
	coreSettings({{"calls.default_account", "b"}});
	QVERIFY(showPage());
	const QJsonObject r = report();
	QCOMPARE(item("statusDot")->property("color").value<QColor>(),
		 QColor(theme_->tokens().value(dot).toString()));
	QQuickItem *text = item("statusText");
	QCOMPARE(text->isVisible(), !status.isEmpty());
	// The status text and the choice of line exclude each other: a line in trouble puts the text
	// in the place of the box.
	QCOMPARE(r.value("linePick").isNull(), !status.isEmpty());
	if (!status.isEmpty())
		QCOMPARE(text->property("text").toString(), status);
	else
		QCOMPARE(item("linePick")->property("currentValue").toString(), line);
	QCOMPARE(r.value("line").toString(), line);

	type("5551234");
	CoreDouble::clearCommands();
	QVERIFY(clickAt(r.value("callButton")));
	QCOMPARE(suggestedFor(), QStringList{"5551234@" + line});
}

// An incoming call in the log is enough for a proposal: the number last came in on b, so b is
// proposed over the default a, with a hint saying so. A line chosen by hand then wins over the
// proposal, and the hint goes.
void TestDialer::lineLastCalledOnIsProposed()
{
	setLines(twoPlainLines, {"registered", "registered"});
	coreSettings({{"calls.default_account", "a"}});
	setCallLog({QJsonObject{{"dir", "in"}, {"number", "5550100222"}, {"account", "b"}}});
	QVERIFY(showPage());
	type("5550100222");
	QJsonObject r = report();
	QCOMPARE(r.value("line").toString(), QString("b"));
	QCOMPARE(r.value("proposed").toString(), QString("b"));
	QCOMPARE(item("linePick")->property("currentText").toString(), QString("200"));
	QVERIFY(item("lineHint")->isVisible());

	chooseLine("100");
	QCOMPARE(report().value("line").toString(), QString("a"));
	QVERIFY(!item("lineHint")->isVisible());
	QVERIFY(field()->hasActiveFocus());
	// Changing the number does not bring the proposal back once a line was chosen.
	type("9");
	QCOMPARE(report().value("line").toString(), QString("a"));

	/* The choice stays once the number is emptied: over the proposal
	 * too. */
	QTest::keyClick(window(), Qt::Key_Escape);
	type("5550100222");
	QCOMPARE(report().value("line").toString(), QString("a"));
	QCOMPARE(item("linePick")->property("currentText").toString(), QString("100"));
	QVERIFY(!item("lineHint")->isVisible());
}

/* The line the keypad shows is the one its calls go out on, call after
 * call; a number handed to the program from outside (a second start with
 * a number) names no line: the core chooses, whatever the keypad shows. */
void TestDialer::callsGoOutOnTheLineShown()
{
	CoreDouble::deliver({{"ev", "core.ready"}});
	setLines(twoPlainLines, {"registered", "registered"});
	coreSettings({{"calls.default_account", "a"}});
	QVERIFY(showPage());
	chooseLine("200");
	// The second round shows that the choice outlives a call: the field is emptied, but the line
	// stays b. With two lines the request names the one shown, unlike with a single line.
	for (const char *to : {"5551234", "5554321"}) {
		type(to);
		CoreDouble::clearCommands();
		QVERIFY(clickAt(report().value("callButton")));
		QCOMPARE(suggestedFor(), QStringList{QString(to) + "@b"});
		QCOMPARE(typed(), QString());
		QCOMPARE(report().value("line").toString(), QString("b"));
		QCOMPARE(item("linePick")->property("currentText").toString(), QString("200"));
	}

	CoreDouble::clearCommands();
	// This number does not pass through the keypad, so nothing follows the @ although line b is
	// still shown there.
	core_->handleUri("tel:5550100333");
	QTRY_COMPARE(suggestedFor(), QStringList{"5550100333@"});
}

// Three caller IDs compete: the line's main number, the core's pick 5550100200, and 5550100300
// chosen from the menu. The one chosen is shown, drawn bold in the menu and used for the call,
// even when the core picks the other again in its answer to the call.
void TestDialer::callerIdMenu()
{
	setLines({linesWithNumbers.at(0)}, {"registered"});
	QVERIFY(showPage());
	type("5551234");
	answerCommand(suggestion("5551234"), pick("5550100200"));
	QCOMPARE(report().value("callerId").toString(), QString("5550100200"));

	pickCallerId(2);
	const QJsonArray items = lastProbe("caller-id-menu").value("items").toArray();
	QStringList titles;
	for (const QJsonValue &item : items)
		titles << item.toObject().value("text").toString();
	// The main number is titled "Main number" and not by its own label "HQ"; a number without a
	// label stands alone.
	QCOMPARE(titles, (QStringList{"(555) 010-0100  ·  Main number", "(555) 010-0200  ·  Sales",
				      "(555) 010-0300"}));
	QCOMPARE(report().value("callerId").toString(), QString("5550100300"));
	QVERIFY(field()->hasActiveFocus());

	/* The shown number is the bold one. */
	QObject *menu = item("callerIdChip")->property("menu").value<QObject *>();
	QQuickItem *third = nullptr;
	QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, third), Q_ARG(int, 2));
	QVERIFY(third->property("font").value<QFont>().bold());

	CoreDouble::clearCommands();
	QTest::keyClick(window(), Qt::Key_Return);
	// The answer to the call's request offers all of the line's numbers, with "ask" false so that
	// the dial follows without a question to the user.
	const QJsonArray choices = linesWithNumbers.at(0).toObject().value("caller_ids").toArray();
	answerCommand(suggestion("5551234"),
	       {{"ok", true},
		{"data", QJsonObject{{"choices", choices}, {"pick", "5550100200"}, {"ask", false}}}});
	QCOMPARE(CoreDouble::lastCommand("call.dial").value("caller_id").toString(),
		 QString("5550100300"));
}

void TestDialer::pickedCallerIdIsDropped_data()
{
	QTest::addColumn<QString>("how");

	QTest::newRow("another line") << "line";
	QTest::newRow("number emptied") << "empty";
	QTest::newRow("a line's state changed") << "state";
}

// The chosen caller ID holds only for the number and line it was chosen for. Once it is dropped,
// the main number of the line now shown is back: 5550200100 after the change to line b, 5550100100
// on line a.
void TestDialer::pickedCallerIdIsDropped()
{
	QFETCH(QString, how);

	setLines(linesWithNumbers, {"registered", "registered"});
	coreSettings({{"calls.default_account", "a"}});
	QVERIFY(showPage());
	// A single digit, so that one Backspace empties the number in the "empty" row. In the "state"
	// row the line is reported registered when it already was: the event alone drops the choice.
	type("5");
	pickCallerId(1);
	QCOMPARE(page()->property("chosenCallerId").toString(), QString("5550100200"));
	if (how == "line")
		chooseLine("200");
	else if (how == "empty")
		QTest::keyClick(window(), Qt::Key_Backspace);
	else
		lineState("a", "registered");
	QCOMPARE(page()->property("chosenCallerId").toString(), QString());
	QCOMPARE(report().value("callerId").toString(),
		 QString(how == "line" ? "5550200100" : "5550100100"));
}

// Answers are matched with the number they were asked for. The one for "5" comes when the field
// already reads "55" and changes nothing: the main number stays until the answer for "55" arrives.
void TestDialer::lateSuggestionIsIgnored()
{
	setLines({linesWithNumbers.at(0)}, {"registered"});
	QVERIFY(showPage());
	type("5");
	type("5");
	// The request for the longer number must have been sent before the older one is answered, or
	// the answer would not be late.
	QTRY_VERIFY(!suggestion("55").isEmpty());
	answerCommand(suggestion("5"), pick("5550100200"));
	QCOMPARE(report().value("callerId").toString(), QString("5550100100"));
	answerCommand(suggestion("55"), pick("5550100300"));
	QCOMPARE(report().value("callerId").toString(), QString("5550100300"));

	type("5");
	QTRY_VERIFY(!suggestion("555").isEmpty());
	// A refused request leaves the caller ID as it was, 5550100300, and does not fall back to the
	// main number.
	answerCommand(suggestion("555"), {{"ok", false}, {"error", "busy"}});
	QCOMPARE(report().value("callerId").toString(), QString("5550100300"));
}

// A line with no caller IDs of its own shows no chip and asks nothing while a number is typed. The
// call itself still asks; the answer has a choice but no pick, and so the dial carries no
// "caller_id" at all, not an empty one.
void TestDialer::lineWithoutCallerIds()
{
	setLines({QJsonObject{{"id", "a"}}}, {"registered"});
	QVERIFY(showPage());
	type("5551234");
	// Requests made while typing are posted; this pass gives one the chance to go out, so that the
	// empty list below means something.
	QCoreApplication::processEvents();
	const QJsonObject r = report();
	QCOMPARE(r.value("callerIdChip"), QJsonValue(QJsonValue::Null));
	QCOMPARE(r.value("callerId").toString(), QString());
	QVERIFY(suggestedFor().isEmpty());

	QVERIFY(clickAt(r.value("callButton")));
	answerCommand(suggestion("5551234"),
	       {{"ok", true},
		{"data", QJsonObject{{"choices", QJsonArray{number("5550100100")}}, {"ask", false}}}});
	const QJsonObject dial = CoreDouble::lastCommand("call.dial");
	QCOMPARE(dial.value("to").toString(), QString("5551234"));
	QVERIFY(!dial.contains("caller_id"));
}

void TestDialer::voicemailButton_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<int>("count");
	QTest::addColumn<QString>("text");

	QTest::newRow("none") << "en" << 0 << "";
	QTest::newRow("one") << "en" << 1 << "1 new voicemail";
	QTest::newRow("three") << "en" << 3 << "3 new voicemails";
	QTest::newRow("one, French") << "fr" << 1 << "1 nouveau message vocal";
	QTest::newRow("three, French") << "fr" << 3 << "3 nouveaux messages vocaux";
}

// The banner is shown from one message on. Its "count" property is the whole sentence, singular or
// plural in the language set, not a number.
void TestDialer::voicemailButton()
{
	QFETCH(QString, language);
	QFETCH(int, count);
	QFETCH(QString, text);

	core_->setProperty("languageMode", language);
	QVERIFY(showPage());
	CoreDouble::deliver(QJsonObject{{"ev", "voicemail.state"}, {"account", "a"}, {"new", count}});
	QQuickItem *banner = qobject_cast<QQuickItem *>(page()->property("voicemailButton").value<QObject *>());
	QVERIFY(banner);
	QCOMPARE(banner->isVisible(), count > 0);
	if (count == 0)
		return;
	QCOMPARE(banner->property("count").toString(), text);
	QSignalSpy clicked(page(), SIGNAL(voicemailClicked()));
	// The banner has only just appeared in the column; its centre is right for a click once the
	// layout is done.
	QVERIFY(QQuickTest::qWaitForPolish(window()));
	QVERIFY(clickAt(centreOf(banner)));
	QCOMPARE(clicked.count(), 1);
}

// An empty "forward" means that the link must not be there at all. Mode "voicemail" counts as not
// forwarded, like "off"; one line that is "external" or "internal" is enough for "Forward on".
void TestDialer::sideLinks_data()
{
	QTest::addColumn<QStringList>("modes");
	QTest::addColumn<QString>("forward");

	QTest::newRow("no forwarding state") << QStringList{} << "";
	QTest::newRow("nothing forwarded") << QStringList{"off", "voicemail"} << "Call forwarding";
	QTest::newRow("one line forwarded outside") << QStringList{"off", "external"} << "Forward on";
	QTest::newRow("forwarded inside") << QStringList{"internal"} << "Forward on";
}

void TestDialer::sideLinks()
{
	QFETCH(QStringList, modes);
	QFETCH(QString, forward);

	/* Forwarding states count only for lines the bridge knows. */
	setLines(twoPlainLines, {"registered", "registered"});
	// The first mode goes to line a and any other to line b, so a row can have two modes at most.
	for (qsizetype i = 0; i < modes.size(); ++i)
		CoreDouble::deliver(QJsonObject{{"ev", "forward.state"},
						{"account", i == 0 ? "a" : "b"}, {"mode", modes.at(i)}});
	QVERIFY(showPage());
	QSignalSpy features(page(), SIGNAL(featuresRequested()));
	QSignalSpy forwardTo(page(), SIGNAL(openForward(QString)));
	QTRY_VERIFY(probeCount("dialer-features") > 0);
	QVERIFY(clickAt(lastProbe("dialer-features").value("pos")));
	QCOMPARE(features.count(), 1);

	if (forward.isEmpty()) {
		QCOMPARE(probeCount("dialer-forward"), 0);
		return;
	}
	const QJsonObject link = lastProbe("dialer-forward");
	QCOMPARE(link.value("text").toString(), forward);
	QVERIFY(clickAt(link.value("pos")));
	QCOMPARE(forwardTo.count(), 1);
	// The link speaks for all lines and names none: the signal's argument is empty.
	QCOMPARE(forwardTo.at(0).at(0).toString(), QString());
}

// The log proposes line b for this number, so the chip shows b's main number, 5550200100, and not
// that of the default line a. French puts a no-break space before the colon, which the expected
// text must have too.
void TestDialer::frenchTexts()
{
	core_->setProperty("languageMode", "fr");
	setLines(linesWithNumbers, {"registered", "registered"});
	coreSettings({{"calls.default_account", "a"}});
	setCallLog({QJsonObject{{"dir", "in"}, {"number", "5550100222"}, {"account", "b"}}});
	CoreDouble::deliver(QJsonObject{{"ev", "forward.state"}, {"account", "a"}, {"mode", "off"}});
	QVERIFY(showPage());
	type("5550100222");
	QCOMPARE(item("lineHint")->property("text").toString(),
		 QString("La ligne sur laquelle ce numéro vous a appelé"));
	QCOMPARE(item("callFrom")->property("text").toString(), QString("Appeler avec"));
	QCOMPARE(item("callerIdChip")->property("label").toString(),
		 QString("Appeler avec\u00a0: (555) 020-0100"));
	QCOMPARE(item("forwardLink")->property("text").toString(), QString("Renvoi d’appels"));
	QCOMPARE(item("featuresLink")->property("text").toString(), QString("Fonctions du téléphone"));
	QSignalSpy notice(core_.get(), &CoreBridge::notice);
	// The notice comes only while the clipboard holds no phone number. This test puts nothing
	// there itself, and the last row of paste() leaves a text without one.
	QMetaObject::invokeMethod(page(), "paste");
	QCOMPARE(notice.value(0).value(0).toString(),
		 QString("Aucun numéro de téléphone dans ce que vous avez copié"));
}

// Three events are emitted with no wait between them, and the page must answer them with one
// report and one request for a caller ID, not three of each.
void TestDialer::workIsCoalescedPerPass()
{
	setLines({linesWithNumbers.at(0)}, {"registered"});
	QVERIFY(showPage());
	/* The page's own first asking done before the count starts. */
	QTRY_COMPARE(suggestedFor(), QStringList{"-@a"});
	CoreDouble::clearCommands();
	const int reports = probeCount("dialer");
	for (int i = 0; i < 3; ++i)
		CoreDouble::emitEvent(QJsonObject{{"ev", "account.state"}, {"account", "a"},
						  {"state", "registered"}});
	/* However long a loaded machine takes for the first, no second. */
	QTRY_VERIFY(probeCount("dialer") > reports);
	/* A second report of the same pass would be posted by now. */
	QVERIFY(postedWorkDone());
	QCOMPARE(probeCount("dialer") - reports, 1);
	QCOMPARE(suggestedFor(), QStringList{"-@a"});
}

/* A page lower than the smallest window's, where even the keypad's
 * smallest keys leave the links below: the column scrolls to them. */
void TestDialer::lowWindowScrollsToTheLinks()
{
	CoreDouble::deliver(QJsonObject{{"ev", "voicemail.state"}, {"account", "a"}, {"new", 2}});
	setLines(linesWithNumbers, {"registered", "registered"});
	QVERIFY(showPage(700, 440));
	QTRY_VERIFY(probeCount("dialer-features") > 0);
	// Makes sure that the link starts below the window's edge; otherwise the scrolling would prove
	// nothing.
	QVERIFY(pointOf(lastProbe("dialer-features").value("pos")).y() > 440);
	QWheelEvent wheel(QPointF(350, 300), window()->mapToGlobal(QPointF(350, 300)), QPoint(),
			  QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
	QGuiApplication::sendEvent(window(), &wheel);
	// The place is read only from a report that comes after the wheel's event: the one before
	// still has the link out of sight.
	const int before = probeCount("dialer-features");
	QTRY_VERIFY(probeCount("dialer-features") > before);
	const QPoint link = pointOf(lastProbe("dialer-features").value("pos"));
	QVERIFY2(link.y() > 0 && link.y() < 440, qPrintable(QString::number(link.y())));
	QSignalSpy features(page(), SIGNAL(featuresRequested()));
	QVERIFY(clickAt(link));
	QCOMPARE(features.count(), 1);
}

void TestDialer::thePlaceholderShowsNoCursor_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("mode");
	QTest::newRow("English") << "en" << "light";
	QTest::newRow("French, dark") << "fr" << "dark";
}

/* The field centres what is typed: a cursor drawn while the placeholder
 * shows would cut it in its middle ("Number |or name"). None is drawn in
 * the text's colour over the empty field, however long it is looked at
 * (the cursor held steady); the first digit brings it back with itself. */
void TestDialer::thePlaceholderShowsNoCursor()
{
	QFETCH(QString, language);
	QFETCH(QString, mode);
	// The flash time is a setting of the whole application, so it is kept here and put back at the
	// end for the tests that follow. At 0 the cursor does not blink, and a single picture is
	// enough to tell whether it is drawn.
	const int flash = QGuiApplication::styleHints()->cursorFlashTime();
	QGuiApplication::styleHints()->setCursorFlashTime(0);
	core_->setProperty("languageMode", language);
	QVERIFY(showPage());
	QVERIFY(report().value("focus").toBool());
	const QQuickItem *box = item("fieldBox");
	// Leaves out 4 px on each side, so that the box's border is not counted as ink.
	const QRect inside = box->mapRectToScene(box->boundingRect()).toRect().adjusted(4, 4, -4, -4);
	// The first picture puts the window in the row's mode; the ink colour is read after it, so
	// that it belongs to that theme.
	QVERIFY(!shotInMode(mode).isNull());
	const QColor ink = themeColor("inputText");
	const auto inked = [&] {
		const QImage shot = shotInMode(mode).copy(inside);
		int n = 0;
		for (int y = 0; y < shot.height(); ++y)
			for (int x = 0; x < shot.width(); ++x) {
				const QColor c = shot.pixelColor(x, y);
				// A pixel counts as ink when its three channels together differ from the ink by
				// less than 40: 10 off in each makes 30 and counts, 14 off in each makes 42 and
				// does not. This takes in slightly blended edges but not the placeholder, whose
				// colour is another.
				n += qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) +
					     qAbs(c.blue() - ink.blue()) < 40;
			}
		return n;
	};
	QCOMPARE(inked(), 0);
	QVERIFY(item("placeholder")->isVisible());
	type("5");
	// Shows also that the count can find ink at all, without which the zero above would be worth
	// little.
	QVERIFY(inked() > 0);
	QGuiApplication::styleHints()->setCursorFlashTime(flash);
}

void TestDialer::theFootStandsWhole_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QSize>("page");
	QTest::addColumn<bool>("listen");
	/* The page of the main window at its first size, at its smallest,
	 * and at its smallest beside the calls column. */
	for (const QString language : {"en", "fr"}) {
		QTest::addRow("%s, first size", qPrintable(language)) << language << QSize(964, 680) << true;
		QTest::addRow("%s, smallest", qPrintable(language)) << language << QSize(684, 560) << true;
		// Only at 304 px does the language decide: the longer French count leaves no room for
		// "Écouter", while "Listen" still fits.
		QTest::addRow("%s, beside a column", qPrintable(language))
			<< language << QSize(304, 560) << (language == "en");
	}
}

/* The voicemail button keeps its "Listen" beside the count wherever the
 * page has the room, the links stand side by side where they fit the page
 * and one under the other where they do not, and the column ends well
 * above the page's bottom edge: nothing runs into another, nothing leaves
 * the page. */
void TestDialer::theFootStandsWhole()
{
	QFETCH(QString, language);
	QFETCH(QSize, page);
	QFETCH(bool, listen);
	core_->setProperty("languageMode", language);
	CoreDouble::deliver(QJsonObject{{"ev", "voicemail.state"}, {"account", "a"}, {"new", 2}});
	setLines(twoPlainLines, {"registered", "registered"});
	CoreDouble::deliver(QJsonObject{{"ev", "forward.state"}, {"account", "a"}, {"mode", "off"}});
	QVERIFY(showPage(page.width(), page.height()));
	QVERIFY(QQuickTest::qWaitForPolish(window()));
	// Boxes are taken in the window's coordinates; the page fills the window, so they can be held
	// against a rectangle of the page's size that starts at 0, 0.
	const auto box = [](const QQuickItem *it) { return it->mapRectToScene(it->boundingRect()); };

	const QQuickItem *banner = item("voicemailBanner");
	QQuickItem *listenText = nullptr;
	// The text is looked for among hidden items too: it must exist in each row, and only its
	// visibility changes.
	for (QQuickItem *t : banner->findChildren<QQuickItem *>())
		if (t->property("text").toString() == (language == "en" ? "Listen" : "Écouter"))
			listenText = t;
	QVERIFY(listenText);
	QCOMPARE(listenText->isVisible(), listen);
	const QList<const QQuickItem *> parts{banner, item("forwardLink"), item("featuresLink")};
	const QRectF pageBox(QPointF(0, 0), QSizeF(page));
	for (const QQuickItem *part : parts)
		QVERIFY2(pageBox.contains(box(part)), qPrintable(part->objectName()));
	const QRectF forward = box(item("forwardLink"));
	const QRectF features = box(item("featuresLink"));
	QVERIFY(!forward.intersects(features));
	// The links need 24 px besides their own widths, so on the page of 304 px they stand side by
	// side up to 280 px together. Equal centres mean one row; the comparison fails both when they
	// wrap too early and when they do not wrap.
	const bool bothFit = forward.width() + features.width() <= page.width() - 24;
	QCOMPARE(forward.center().y() == features.center().y(), bothFit);
	QVERIFY2(page.height() - qMax(forward.bottom(), features.bottom()) >= 12,
		 qPrintable(QString::number(qMax(forward.bottom(), features.bottom()))));
	QCOMPARE(item("featuresLink")->property("text").toString(),
		 language == "en" ? QString("Phone features") : QString("Fonctions du téléphone"));
}

/* The line's hint that comes with a number typed grows the column at its
 * foot: the field and the keypad stay where they were. */
void TestDialer::theColumnStaysPutWhileANumberIsTyped()
{
	// The log's call on line b makes the typed number bring up the hint; without that entry the
	// column would not grow and the test would show nothing.
	setLines(twoPlainLines, {"registered", "registered"});
	setCallLog({QJsonObject{{"dir", "in"}, {"number", "5550100222"}, {"account", "b"}}});
	QVERIFY(showPage(964, 680));
	QVERIFY(QQuickTest::qWaitForPolish(window()));
	const QJsonValue keypad = report().value("keypadRect");
	const QJsonValue field = report().value("y");
	type("5550100222");
	// The places are compared only once the hint is shown and laid out, as before that the column
	// has not grown yet.
	QTRY_VERIFY(item("lineHint")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window()));
	QCOMPARE(report().value("keypadRect"), keypad);
	QCOMPARE(report().value("y"), field);
}

// Writes the main function that runs the test slots. The moc file has to be included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
