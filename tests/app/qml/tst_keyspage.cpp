// The keys page: how each key of the core's list looks (name, detail,
// lamp and its blinking), the grid, the parked-calls banner, what a press
// hands to Core, the line key's way to the dialer, and the busy-lamp
// dialog.
#include "core_double.h"
#include "quick_texts.h"
#include "quick_timer.h"
#include "screen_test.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// The end of each non-empty banner text, kept apart so that the expected texts below differ only
// in their count.
const QString parkTail = " Press the blinking Park key to take it back.";

// Sends a whole key list, which takes the place of the one before. The default is a placed layout,
// which hides the edit button; a test that opens the busy-lamp dialog through that button must
// pass false.
void keys(const QJsonArray &list, bool placed = true)
{
	deliver("keys.state", {{"keys", list}, {"placed", placed}});
}

// The on_hold flag is what decides whether a busy-lamp or park key may take the call:
// pressHandsTheCall gets the call's id in the command only when it is false.
QJsonObject answeredCall(const QString &call, bool onHold)
{
	return {{"call", call}, {"state", "established"}, {"dir", "out"}, {"on_hold", onHold},
		{"peer", "sip:5145550123@127.0.0.1"}, {"account", "l1"}};
}

/* The names of the visible icons under an item, depth first. */
QStringList iconsUnder(QQuickItem *from)
{
	QStringList out;
	// An invisible child is skipped with all it holds, even where a descendant's own flag would
	// count as shown. An icon's name goes in before the names of the icons inside it.
	for (QQuickItem *child : from->childItems()) {
		if (!child->isVisible())
			continue;
		// The QML engine adds a suffix of its own to the class name of a type written in QML, so
		// only the start can be compared.
		if (QByteArray(child->metaObject()->className()).startsWith("Icon_"))
			out << child->property("name").toString();
		out << iconsUnder(child);
	}
	return out;
}

QString accessibleName(QQuickItem *button)
{
	// The attached Accessible object is a child of the item it describes. Its class isn't in Qt's
	// public headers, so it is found by class name. A button without one gives an empty string,
	// which fails the comparison in keyLooks.
	for (QObject *child : button->children())
		if (QByteArray(child->metaObject()->className()) == "QQuickAccessibleAttached")
			return child->property("name").toString();
	return {};
}

} // namespace

class TestKeysPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void keyLooks_data();
	void keyLooks();
	void frenchNames_data();
	void frenchNames();
	void gridColumns_data();
	void gridColumns();
	void placedLayoutAsDrawn();
	void emptyList();
	void parkedBanner_data();
	void parkedBanner();
	void lampsBlinkTogether();
	void pressHandsTheCall_data();
	void pressHandsTheCall();
	void subtitleDuringCalls();
	void lineKeyOpensTheDialer();
	void busyLampRows();
	void busyLampToggles();
	void busyLampDialogSize_data();
	void busyLampDialogSize();

private:
	QQuickItem *showPage(int width = 800, int height = 600);
	QColor token(const char *name) const;
	QQuickItem *page_ = nullptr;
};

// The result is kept in page_ for the tests that set the page's properties. It is also returned so
// that a caller can stop with QVERIFY before it uses a page that failed to load.
QQuickItem *TestKeysPage::showPage(int width, int height)
{
	page_ = showFilled(QStringLiteral("KeysPage"), width, height);
	return page_;
}

// Takes the colour from the theme's own table, so the tests hold no colour values. A name that
// isn't in the table gives an invalid QColor, which doesn't match the colour of a lamp that is
// drawn.
QColor TestKeysPage::token(const char *name) const
{
	return QColor(theme_->tokens().value(name).toString());
}

// The rows fix where a name comes from. A line takes its label, else its account without the
// "prov:" part, else "Line" and its number; a busy lamp takes its label, else its number. The
// accessible name adds the state's words but leaves out the number, and is the bare name when the
// state is unknown or absent.
void TestKeysPage::keyLooks_data()
{
	QTest::addColumn<QJsonObject>("key");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("detail");
	QTest::addColumn<QString>("lamp"); /* a colour token, or empty: no lamp */
	QTest::addColumn<bool>("blinks");
	QTest::addColumn<QString>("accessible");

	QTest::newRow("line of an account")
		<< QJsonObject{{"slot", 1}, {"mode", "line"}, {"state", "idle"}, {"account", "prov:l1"}, {"line", 1}}
		<< "l1" << "Free" << "success" << false << "l1, Free";
	QTest::newRow("line without account, ringing")
		<< QJsonObject{{"slot", 2}, {"mode", "line"}, {"state", "ringing"}, {"line", 2}}
		<< "Line 2" << "Ringing" << "warning" << true << "Line 2, Ringing";
	QTest::newRow("labelled line, offline")
		<< QJsonObject{{"slot", 3}, {"mode", "line"}, {"state", "offline"}, {"label", "Front desk"}}
		<< "Front desk" << "Offline" << "offline" << false << "Front desk, Offline";
	QTest::newRow("busy lamp with a label")
		<< QJsonObject{{"slot", 4}, {"mode", "blf"}, {"state", "idle"}, {"label", "Ann"}, {"number", "201"}}
		<< "Ann" << "201  ·  Available" << "success" << false << "Ann, Available";
	QTest::newRow("busy lamp without a label, busy")
		<< QJsonObject{{"slot", 5}, {"mode", "blf"}, {"state", "busy"}, {"number", "202"}}
		<< "202" << "Busy" << "danger" << false << "202, Busy";
	QTest::newRow("busy lamp of unknown state")
		<< QJsonObject{{"slot", 6}, {"mode", "blf"}, {"state", "unknown"}, {"label", "Ann"}, {"number", "201"}}
		<< "Ann" << "201" << "offline" << false << "Ann";
	// The "default" orbit adds nothing to the core's label "Park", while orbit "3" makes it "Park
	// 3". A label of another wording, as "Loading dock" below, stands alone whatever its orbit.
	QTest::newRow("default park, empty")
		<< QJsonObject{{"slot", 7}, {"mode", "park"}, {"state", "idle"}, {"label", "Park"}, {"orbit", "default"}}
		<< "Park" << "Empty" << "offline" << false << "Park, Empty";
	QTest::newRow("orbit 3 with three calls")
		<< QJsonObject{{"slot", 8}, {"mode", "park"}, {"state", "parked"}, {"label", "Park"},
			       {"orbit", "3"}, {"calls", 3}}
		<< "Park 3" << "3 calls parked" << "warning" << true << "Park 3, 3 calls parked";
	QTest::newRow("labelled orbit, parked without a count")
		<< QJsonObject{{"slot", 9}, {"mode", "park"}, {"state", "parked"}, {"label", "Loading dock"},
			       {"orbit", "dock"}}
		<< "Loading dock" << "A call is parked" << "warning" << true << "Loading dock, A call is parked";
	QTest::newRow("speed dial")
		<< QJsonObject{{"slot", 10}, {"mode", "speed"}, {"label", "Pizza"}, {"number", "5145550199"}}
		<< "Pizza" << "5145550199  ·  Speed dial" << "" << false << "Pizza";
	// A missing state looks like an unknown one: the offline lamp, steady, and no state words in
	// the detail. Only the speed dial has no lamp at all.
	QTest::newRow("no state at all")
		<< QJsonObject{{"slot", 11}, {"mode", "blf"}, {"number", "203"}}
		<< "203" << "" << "offline" << false << "203";
	QTest::newRow("a mode of its own")
		<< QJsonObject{{"slot", 12}, {"mode", "intercom"}, {"state", "busy"}, {"label", "Door"}}
		<< "Door" << "" << "danger" << false << "Door";
	QTest::newRow("park without a state")
		<< QJsonObject{{"slot", 13}, {"mode", "park"}, {"label", "Park"}}
		<< "Park" << "" << "offline" << false << "Park";
}

// Checks each key twice, in the probe's report and in the drawn items. With a single key in the
// list, item() can look up "name", "detail" and "lamp" without picking a cell first.
void TestKeysPage::keyLooks()
{
	QFETCH(QJsonObject, key);
	QFETCH(QString, name);
	QFETCH(QString, detail);
	QFETCH(QString, lamp);
	QFETCH(bool, blinks);
	QFETCH(QString, accessible);

	QVERIFY(showPage());
	keys({key});
	const QJsonArray cells = nextProbe("keys").value("keys").toArray();
	QCOMPARE(cells.size(), 1);
	const QJsonObject cell = cells.at(0).toObject();
	QCOMPARE(cell.value("slot").toInt(), key.value("slot").toInt());
	QCOMPARE(cell.value("mode").toString(), key.value("mode").toString());
	QCOMPARE(cell.value("state").toString(), key.value("state").toString());
	QCOMPARE(cell.value("name").toString(), name);
	QVERIFY(cell.value("pos").isArray());
	QCOMPARE(item("name")->property("text").toString(), name);
	QCOMPARE(item("detail")->property("text").toString(), detail);
	QCOMPARE(accessibleName(item("keyButton")), accessible);

	QQuickItem *lampItem = item("lamp");
	QCOMPARE(lampItem->isVisible(), !lamp.isEmpty());
	// A speed dial has neither colour nor blinking to compare, and an empty token would give an
	// invalid colour.
	if (lamp.isEmpty())
		return;
	QCOMPARE(lampItem->property("color").value<QColor>(), token(lamp.toLatin1().constData()));
	// Sets the phase by hand instead of waiting for the page's timer. No events are handled
	// between setting and comparing, so the timer can't turn it back. A blinking lamp goes down to
	// 0.25; a steady one stays at 1 in both phases.
	page_->setProperty("blink", false);
	QCOMPARE(lampItem->opacity(), blinks ? 0.25 : 1.0);
	page_->setProperty("blink", true);
	QCOMPARE(lampItem->opacity(), 1.0);
}

// The core's label "Park" is translated as well, although it comes as data: "Park" with orbit "3"
// becomes "Parcage 3".
void TestKeysPage::frenchNames_data()
{
	QTest::addColumn<QJsonObject>("key");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("detail");

	QTest::newRow("default park")
		<< QJsonObject{{"slot", 1}, {"mode", "park"}, {"state", "idle"}, {"label", "Park"}, {"orbit", "default"}}
		<< "Parcage" << "Vide";
	QTest::newRow("orbit 3")
		<< QJsonObject{{"slot", 2}, {"mode", "park"}, {"state", "parked"}, {"label", "Park"},
			       {"orbit", "3"}, {"calls", 2}}
		<< "Parcage 3" << "2 appels parqués";
	QTest::newRow("line 1")
		<< QJsonObject{{"slot", 3}, {"mode", "line"}, {"state", "idle"}, {"line", 1}}
		<< "Ligne 1" << "Libre";
}

void TestKeysPage::frenchNames()
{
	QFETCH(QJsonObject, key);
	QFETCH(QString, name);
	QFETCH(QString, detail);

	QVERIFY(showPage());
	keys({key});
	// The language changes after the key is drawn, so the texts on the page have to follow the
	// change; a name worked out once when the list came in would stay English and fail.
	core_->setLanguageMode("fr");
	QCOMPARE(item("name")->property("text").toString(), name);
	QCOMPARE(item("detail")->property("text").toString(), detail);
	QCOMPARE(nextProbe("keys").value("keys").toArray().at(0).toObject().value("name").toString(), name);
}

// The numbers agree with one column for each full 260 px, and at least one. 259 falls just short
// and still gives one column of 259; 780 is exactly three; 1000 gives three of 333, the odd pixel
// left over.
void TestKeysPage::gridColumns_data()
{
	QTest::addColumn<int>("gridWidth");
	QTest::addColumn<int>("columns");
	QTest::addColumn<int>("cellWidth");

	QTest::newRow("259 px") << 259 << 1 << 259;
	QTest::newRow("780 px") << 780 << 3 << 260;
	QTest::newRow("1000 px") << 1000 << 3 << 333;
}

void TestKeysPage::gridColumns()
{
	QFETCH(int, gridWidth);
	QFETCH(int, columns);
	QFETCH(int, cellWidth);

	/* The page's margins are 24 px. */
	QVERIFY(showPage(gridWidth + 48));
	QJsonArray list;
	// Four keys are one more than the widest row holds, so at(columns) below exists for three
	// columns too and is the first key of the second row.
	for (int slot = 1; slot <= 4; ++slot)
		list.append(QJsonObject{{"slot", slot}, {"mode", "speed"}, {"number", QString::number(200 + slot)}});
	keys(list);
	QQuickItem *grid = item("grid");
	// The view places its cells when the window is polished, so sizes and positions read earlier
	// could be old ones.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(grid->width(), double(gridWidth));
	QCOMPARE(grid->property("columns").toInt(), columns);
	QCOMPARE(grid->property("cellWidth").toInt(), cellWidth);
	QCOMPARE(grid->property("cellHeight").toInt(), 72);
	/* The button sits 5 px inside its cell. */
	QQuickItem *button = item("keyButton");
	QCOMPARE(button->width(), cellWidth - 10.0);
	QCOMPARE(button->height(), 62.0);
	/* Rows fill from the left, then go down. */
	const QJsonArray cells = nextProbe("keys").value("keys").toArray();
	const auto at = [&](int i) { return cells.at(i).toObject().value("pos").toArray(); };
	// With one column the second key is already a row down, 72 px lower; with three it shares the
	// first key's height.
	QCOMPARE(at(1).at(1).toInt(), columns > 1 ? at(0).at(1).toInt() : at(0).at(1).toInt() + 72);
	QCOMPARE(at(columns).at(1).toInt(), at(0).at(1).toInt() + 72);
}

/* A layout the administrator placed, as the core sends it (slot 3 gave no
 * key): each key drawn in its cell, in list order from the left, with its
 * name, detail, lamp and icons; no choosing of colleagues. */
void TestKeysPage::placedLayoutAsDrawn()
{
	QVERIFY(showPage(760, 560));
	keys({QJsonObject{{"slot", 1}, {"mode", "park"}, {"label", "Dock"}, {"orbit", "lot7"},
			  {"target", "park+svstd-park-lot7"}, {"account", "l1"}, {"state", "parked"},
			  {"calls", 2}},
	      QJsonObject{{"slot", 2}, {"mode", "blf"}, {"label", "Ann Lee"}, {"number", "+15145550102"},
			  {"contact_id", "c1"}, {"phone_id", "p_ann2"}, {"account", "l1"},
			  {"target", "+15145550102"}, {"state", "ringing"}},
	      QJsonObject{{"slot", 4}, {"mode", "speed"}, {"label", "Pizza"}, {"number", "+15145550400"},
			  {"account", "l1"}},
	      QJsonObject{{"slot", 5}, {"mode", "blf"}, {"label", "Depot"}, {"number", "5145550303"},
			  {"contact_id", "c3"}, {"phone_id", "p_dep"}, {"account", "l1"},
			  {"target", "5145550303"}, {"state", "unknown"}},
	      QJsonObject{{"slot", 6}, {"mode", "line"}, {"label", "alice"}, {"line", 1},
			  {"account", "l1"}, {"state", "idle"}}},
	     true);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// Matched to the keys by their index in the list, not by slot: slot 4 is the third entry, at
	// index 2, and the empty slot 3 leaves no gap.
	const struct {
		QString name, detail, lamp; /* lamp: a colour token, or empty: none */
		QStringList icons;
	} drawn[] = {
		{"Dock", "2 calls parked", "warning", {"park"}},
		{"Ann Lee", "+15145550102  ·  Ringing", "warning", {"contacts"}},
		{"Pizza", "+15145550400  ·  Speed dial", "", {"phone", "contacts"}},
		{"Depot", "5145550303", "offline", {"contacts"}},
		{"alice", "Free", "success", {"call-out"}},
	};
	QQuickItem *grid = item("grid");
	/* 760 px less the margins: two columns of 356 px. */
	QCOMPARE(grid->property("columns").toInt(), 2);
	const QRectF window(QPointF(0, 0), window_->size());
	for (int i = 0; i < int(std::size(drawn)); ++i) {
		QQuickItem *cell = nullptr;
		// The view's C++ class is private to Qt, so its method is called by name. It gives null
		// for a cell that isn't created, hence the check before the cell is used.
		QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell),
					  Q_ARG(int, i));
		QVERIFY(cell);
		const auto &d = drawn[i];
		QQuickItem *button = itemUnder(cell, "keyButton");
		// Scene coordinates let one rectangle serve two checks: the button lies wholly in the
		// window, and it has its place relative to the grid's origin.
		const QRectF on = button->mapRectToScene(button->boundingRect());
		QVERIFY2(window.contains(on), qPrintable(d.name));
		const QPointF origin = grid->mapToScene(QPointF(0, 0));
		// Index 3 is in the second column and second row: 356 + 5 = 361 px from the left and 72 +
		// 5 = 77 px from the top. The 5 px are the button's inset in its cell.
		QCOMPARE(qRound(on.left() - origin.x()), (i % 2) * 356 + 5);
		QCOMPARE(qRound(on.top() - origin.y()), (i / 2) * 72 + 5);
		QCOMPARE(visibleTexts(cell), (QStringList{d.name, d.detail}));
		QCOMPARE(iconsUnder(cell), d.icons);
		QQuickItem *lamp = itemUnder(cell, "lamp");
		QCOMPARE(lamp->isVisible(), !d.lamp.isEmpty());
		if (!d.lamp.isEmpty())
			QCOMPARE(lamp->property("color").value<QColor>(), token(d.lamp.toLatin1().constData()));
	}
	QVERIFY(!item("editButton")->isVisible());
	QVERIFY(!item("emptyText")->isVisible());
	QVERIFY(item("parkedBanner")->isVisible());
	QCOMPARE(visibleTexts(item("parkedBanner")),
		 QStringList{"2 calls are waiting in the park." + parkTail});
}

// Tells two empty pages apart: before the core sent a list, the page counts as not placed and
// offers the edit button; after an empty placed list, the probe gives null for the button. The
// empty text shows in both.
void TestKeysPage::emptyList()
{
	QVERIFY(showPage());
	QJsonObject report = nextProbe("keys");
	QCOMPARE(report.value("keys").toArray().size(), 0);
	QVERIFY(item("emptyText")->isVisible());
	QCOMPARE(item("emptyText")->property("text").toString(),
		 QString("No keys yet: they appear once a line is connected."));
	QCOMPARE(report.value("parkedBanner").toString(), QString());
	QVERIFY(report.value("edit").isArray());
	QCOMPARE(report.value("placed").toBool(), false);

	keys({}, true);
	report = nextProbe("keys");
	QVERIFY(report.value("edit").isNull());
	QCOMPARE(report.value("placed").toBool(), true);
	QVERIFY(item("emptyText")->isVisible());
}

void TestKeysPage::parkedBanner_data()
{
	QTest::addColumn<QJsonArray>("list");
	QTest::addColumn<QString>("text");

	const QJsonObject parked{{"mode", "park"}, {"state", "parked"}, {"label", "Park"}};
	// A count of 0 leaves "calls" out of the key altogether, which is how the row without a count
	// is made; it doesn't send a zero.
	const auto orbit = [&](int slot, const QString &name, int calls) {
		QJsonObject k = parked;
		k.insert("slot", slot);
		k.insert("orbit", name);
		if (calls > 0)
			k.insert("calls", calls);
		return k;
	};
	QTest::newRow("three calls in one orbit")
		<< QJsonArray{orbit(1, "default", 3)} << "3 calls are waiting in the park." + parkTail;
	QTest::newRow("a parked orbit without a count")
		<< QJsonArray{orbit(1, "default", 0)} << "A call is waiting in the park." + parkTail;
	// The banner adds up the orbits: 1 + 2 = 3 calls. An orbit that is parked but gives no count
	// stands for one call, as the row above expects.
	QTest::newRow("orbits of 1 and 2")
		<< QJsonArray{orbit(1, "default", 1), orbit(2, "2", 2)}
		<< "3 calls are waiting in the park." + parkTail;
	// Neither key counts: the park key is idle, and the busy lamp says "parked" but isn't a park
	// key. An empty text also means that the banner is hidden.
	QTest::newRow("empty orbit, parked busy lamp")
		<< QJsonArray{QJsonObject{{"slot", 1}, {"mode", "park"}, {"state", "idle"}},
			      QJsonObject{{"slot", 2}, {"mode", "blf"}, {"state", "parked"}}}
		<< "";
}

void TestKeysPage::parkedBanner()
{
	QFETCH(QJsonArray, list);
	QFETCH(QString, text);

	QVERIFY(showPage());
	keys(list);
	QCOMPARE(nextProbe("keys").value("parkedBanner").toString(), text);
	QCOMPARE(item("parkedBanner")->isVisible(), !text.isEmpty());
}

void TestKeysPage::lampsBlinkTogether()
{
	QVERIFY(showPage());
	keys({QJsonObject{{"slot", 1}, {"mode", "blf"}, {"state", "ringing"}, {"number", "201"}},
	      QJsonObject{{"slot", 2}, {"mode", "park"}, {"state", "parked"}, {"orbit", "default"}},
	      QJsonObject{{"slot", 3}, {"mode", "blf"}, {"state", "busy"}, {"number", "202"}}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// The lamps are looked up once and read many times. This holds as long as no new key list is
	// sent in this test, since that could replace the cells.
	QList<QQuickItem *> lamps;
	for (int i = 0; i < 3; ++i) {
		QQuickItem *cell = nullptr;
		QMetaObject::invokeMethod(item("grid"), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell),
					  Q_ARG(int, i));
		QVERIFY(cell);
		lamps << itemUnder(cell, "lamp");
	}
	const auto opacities = [&] {
		QList<double> out;
		for (QQuickItem *lamp : lamps)
			out << lamp->opacity();
		return out;
	};
	/* The page's own timer turns the phase every 500 ms. */
	QTRY_COMPARE(opacities(), (QList<double>{0.25, 0.25, 1.0}));
	QTRY_COMPARE(opacities(), (QList<double>{1.0, 1.0, 1.0}));
	/* Hidden, the page stops blinking and keeps its phase: the timer
	 * that turns it stops at once. */
	const bool phase = page_->property("blink").toBool();
	page_->setVisible(false);
	// Found by its interval, so the 500 here has to match the page's timer; with another interval
	// the lookup fails, not the blinking.
	const QObject *turner = quickTimer(page_, 500);
	QVERIFY(turner);
	QCOMPARE(turner->property("running").toBool(), false);
	QCOMPARE(page_->property("blink").toBool(), phase);
}

// The "press" column holds the exact arguments expected of keys.press. The call's id is there only
// for a busy-lamp or park key while the call is answered and not on hold; otherwise the slot goes
// alone.
void TestKeysPage::pressHandsTheCall_data()
{
	QTest::addColumn<QJsonObject>("key");
	QTest::addColumn<bool>("held");
	QTest::addColumn<QJsonObject>("press");

	const QJsonObject lamp{{"slot", 5}, {"mode", "blf"}, {"state", "idle"}, {"number", "201"}};
	QJsonObject ringingLamp = lamp;
	ringingLamp.insert("state", "ringing");
	const QJsonObject park{{"slot", 7}, {"mode", "park"}, {"state", "idle"}, {"orbit", "default"}};
	QTest::newRow("busy lamp transfers the answered call")
		<< lamp << false << QJsonObject{{"slot", 5}, {"call", "c1"}};
	QTest::newRow("busy lamp with the call on hold calls the colleague")
		<< ringingLamp << true << QJsonObject{{"slot", 5}};
	QTest::newRow("park key parks the answered call")
		<< park << false << QJsonObject{{"slot", 7}, {"call", "c1"}};
	QTest::newRow("line key never takes the call")
		<< QJsonObject{{"slot", 1}, {"mode", "line"}, {"state", "busy"}, {"line", 1}} << false
		<< QJsonObject{{"slot", 1}};
	QTest::newRow("speed dial never takes the call")
		<< QJsonObject{{"slot", 9}, {"mode", "speed"}, {"number", "5145550199"}} << false
		<< QJsonObject{{"slot", 9}};
}

void TestKeysPage::pressHandsTheCall()
{
	QFETCH(QJsonObject, key);
	QFETCH(bool, held);
	QFETCH(QJsonObject, press);

	QVERIFY(showPage());
	// The call has to be known before the click, since the command's arguments depend on it.
	deliver("call.state", answeredCall("c1", held));
	keys({key});
	const QJsonValue pos = nextProbe("keys").value("keys").toArray().at(0).toObject().value("pos");
	// Drops what was sent while the page was set up, so that the list compared below holds the
	// click's command alone.
	CoreDouble::clearCommands();
	QVERIFY(clickAt(pos));
	QCOMPARE(CoreDouble::commandNames(), QStringList{"keys.press"});
	// Whole objects are compared, so a "call" that shouldn't be there fails the row just as a
	// missing one does.
	QCOMPARE(argsOf("keys.press"), press);
}

void TestKeysPage::subtitleDuringCalls()
{
	QVERIFY(showPage());
	QQuickItem *subtitle = item("subtitle");
	QCOMPARE(subtitle->property("text").toString(),
		 QString("Your lines, your colleagues (busy lamps) and the park, like on a desk phone."));
	deliver("call.state", answeredCall("c1", false));
	QCOMPARE(subtitle->property("text").toString(),
		 QString("During a call, a colleague's key transfers the call to them and a park key parks it."));
}

void TestKeysPage::lineKeyOpensTheDialer()
{
	QVERIFY(showMain());
	QObject *page = itemOfType("KeysPage");
	QVERIFY(page);
	QSignalSpy chosen(page, SIGNAL(lineChosen(QString)));
	/* The page is not shown: the reply still reaches the host. */
	QCOMPARE(root_->property("page").toInt(), 0);
	// Leaves page 0 first; otherwise the check that the window is back on page 0 would pass even
	// if the line key switched nothing.
	root_->setProperty("page", 2);
	// The signal is emitted straight from the test and its handlers run within the emit, so the
	// results can be compared at once without waiting.
	emit core_->lineKeyPressed("l2");
	QCOMPARE(chosen.count(), 1);
	QCOMPARE(chosen.at(0).at(0).toString(), QString("l2"));
	QCOMPARE(root_->property("page").toInt(), 0);
	QCOMPARE(itemOfType("DialerPage")->property("chosenLine").toString(), QString("l2"));
}

void TestKeysPage::busyLampRows()
{
	// The contacts and the directory are sent before the page is shown, so the dialog has to build
	// its rows from what is already known and not from a change that it sees.
	deliver("contacts.changed",
		{{"contacts",
		  QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Ann Lee"},
					 {"phones", QJsonArray{QJsonObject{{"id", "p1"}, {"number", "201"}}}}},
			     QJsonObject{{"id", "c2"}, {"name", "Bob Roy"}, {"phones", QJsonArray{}}},
			     QJsonObject{{"id", "c3"}, {"name", "Cy Poe"},
					 {"phones", QJsonArray{QJsonObject{{"id", "p3"}, {"number", "203"}}}}}}}});
	deliver("directory.changed",
		{{"name", "Acme"}, {"entries", QJsonArray{QJsonObject{{"name", "Dee Ray"}, {"number", "204"}}}}});
	QVERIFY(showPage());
	// The list must be one that isn't placed, or there would be no edit button to click. Its one
	// busy lamp is for c3, which is why Cy's row is checked and Ann's isn't.
	keys({QJsonObject{{"slot", 1}, {"mode", "blf"}, {"state", "idle"}, {"number", "203"}, {"contact_id", "c3"}}},
	     false);
	QVERIFY(clickAt(nextProbe("keys").value("edit")));
	const QJsonObject report = nextProbe("keys");
	QVERIFY(report.value("watching").toBool());
	const QJsonArray rows = report.value("rows").toArray();
	/* Bob has no number and Dee is the directory's: no rows of theirs. */
	QCOMPARE(rows.size(), 2);
	QCOMPARE(rows.at(0).toObject().value("id").toString(), QString("c1"));
	QCOMPARE(rows.at(0).toObject().value("checked").toBool(), false);
	QCOMPARE(rows.at(1).toObject().value("id").toString(), QString("c3"));
	QCOMPARE(rows.at(1).toObject().value("checked").toBool(), true);
	/* The rows that take no room close up. */
	QCOMPARE(rows.at(1).toObject().value("pos").toArray().at(1).toInt() -
			 rows.at(0).toObject().value("pos").toArray().at(1).toInt(),
		 item("contactList")->property("contentHeight").toInt() / 2);

	/* Keys placed by the administrator: no choosing. */
	keys({}, true);
	QVERIFY(!item("editButton")->isVisible());
}

void TestKeysPage::busyLampToggles()
{
	/* Two phones bear the row's number: the last one is the lamp's; a
	 * phone without an id gives an empty one. */
	deliver("contacts.changed",
		{{"contacts",
		  QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Ann Lee"}, {"primary_phone", "p1"},
					 {"phones", QJsonArray{QJsonObject{{"id", "p1"}, {"number", "201"}},
							       QJsonObject{{"id", "p9"}, {"number", "555"}},
							       QJsonObject{{"id", "p2"}, {"number", "201"}}}}},
			     QJsonObject{{"id", "c2"}, {"name", "Bob Roy"},
					 {"phones", QJsonArray{QJsonObject{{"number", "202"}}}}}}}});
	QVERIFY(showPage());
	keys({}, false);
	QVERIFY(clickAt(nextProbe("keys").value("edit")));
	QJsonArray rows = nextProbe("keys").value("rows").toArray();
	QCOMPARE(rows.size(), 2);
	QVERIFY(clickAt(rows.at(0).toObject().value("pos")));
	QVERIFY(clickAt(rows.at(1).toObject().value("pos")));
	// Each click sends its own action at once, in click order, before the dialog is closed. Bob's
	// phone has no id, hence the empty place between the two commas.
	QCOMPARE(core_->actions, (QStringList{"watchContact(c1,p2,true)", "watchContact(c2,,true)"}));

	/* The marks stay as the user set them until the next key list, which
	 * holds Ann's lamp only. */
	rows = nextProbe("keys").value("rows").toArray();
	QVERIFY(rows.at(0).toObject().value("checked").toBool());
	QVERIFY(rows.at(1).toObject().value("checked").toBool());
	// This lamp names its contact but no phone, and Ann's row is still checked. Bob's mark goes
	// because the new list has no lamp for him.
	keys({QJsonObject{{"slot", 1}, {"mode", "blf"}, {"number", "201"}, {"contact_id", "c1"}}}, false);
	rows = nextProbe("keys").value("rows").toArray();
	QVERIFY(rows.at(0).toObject().value("checked").toBool());
	QVERIFY(!rows.at(1).toObject().value("checked").toBool());

	/* Unchecking sends at once too. */
	QVERIFY(clickAt(rows.at(0).toObject().value("pos")));
	QCOMPARE(core_->actions.last(), QString("watchContact(c1,p2,false)"));
	click(item("closeLamps"));
	// The dialog may take a moment to close, so a new probe is asked for on each try instead of
	// one report being read again.
	QTRY_VERIFY(!nextProbe("keys").value("watching").toBool());
}

void TestKeysPage::busyLampDialogSize_data()
{
	QTest::addColumn<int>("pageWidth");
	QTest::addColumn<int>("pageHeight");
	QTest::addColumn<int>("width");
	QTest::addColumn<int>("height");

	// The narrow page leaves 48 px beside the dialog and 60 px above and below: 200 - 48 = 152 and
	// 400 - 60 = 340. On the wide page the same sums give 952 and 740, and the dialog stops at 480
	// by 560.
	QTest::newRow("narrow") << 200 << 400 << 152 << 340;
	QTest::newRow("wide") << 1000 << 800 << 480 << 560;
}

void TestKeysPage::busyLampDialogSize()
{
	QFETCH(int, pageWidth);
	QFETCH(int, pageHeight);
	QFETCH(int, width);
	QFETCH(int, height);

	QVERIFY(showPage(pageWidth, pageHeight));
	auto *dialog = root_->findChild<QObject *>("watchDialog");
	QVERIFY(dialog);
	// Opened directly and not through the edit button, so no key list is needed. The size is read
	// only once "opened" is true, when the opening has finished.
	QMetaObject::invokeMethod(dialog, "open");
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(dialog->property("width").toInt(), width);
	QCOMPARE(dialog->property("height").toInt(), height);
}

QTEST_MAIN(TestKeysPage)
#include "tst_keyspage.moc"
