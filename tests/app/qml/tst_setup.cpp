// The setup screen, its code tiles, the sign-in panel and the manual form,
// loaded from the module "SvIlo" offscreen with a scripted core: what they
// show for each state of the bridge and what they hand to it.
#include "browser_stub.h"
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"
#include "tab_walk.h"

#include <QJsonArray>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* The texts of the visible words under the tiles, in the code's order. */
QStringList wordsUnder(QQuickItem *tiles)
{
	QStringList out;
	for (int i = 0;; ++i) {
		// Cells are looked up by number and the walk ends at the first number that is not found,
		// so the cells must be numbered from 0 without a gap.
		auto *cell = ScreenTest::itemUnder(tiles, QStringLiteral("cell_%1").arg(i));
		if (!cell)
			return out;
		auto *word = ScreenTest::itemUnder(cell, "word");
		// A hidden word still adds an empty string, so the index in the list is the index of the
		// tile: "K7Q2-XM4D" gives nine entries, and entry 4 stands for the hyphen.
		out << (word->isVisible() ? word->property("text").toString() : QString());
	}
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot with a "_data"
// partner once for each row of that partner. Each test loads its own page with createPage, then
// acts as the user with clicks and keys and as the bridge with deliver and answer. It checks the
// items shown and the commands the core sent.
class TestSetup : public ScreenTest
{
	Q_OBJECT

private slots:
	void logoInkIsCentred();
	void choiceOffersManualOnlyWhenAsked_data();
	void choiceOffersManualOnlyWhenAsked();
	void validityLine_data();
	void validityLine();
	void emptyCodeShowsPlaceholder();
	void tilesSpellTheCode();
	void longCodeWithEmojiFitsWhole();
	void tilesWithoutPictures_data();
	void tilesWithoutPictures();
	void keyNeedsTwelveCharacters_data();
	void keyNeedsTwelveCharacters();
	void aRefusedKeyStaysToBeMended();
	void noticesOfTheBridge();
	void signinEmptyList();
	void signinChoiceActivates();
	void signinAddressToCopy();
	void keyboardReachesEveryChoice();
	void tabShowsEachControlInTheSmallestWindow();
	void manualFormSaves_data();
	void manualFormSaves();
	void cancelLeavesTheActivation();
	void viewsInFrench_data();
	void viewsInFrench();

private:
	// Loads the page in a new window and returns null if it can't be loaded or found. Callers wrap
	// it in QVERIFY, which ends the test there. On a failed load page_ is left as it was, so
	// nothing may use it after a null.
	QQuickItem *createPage(bool manualOffered = false);
	// The search starts at page_, so createPage must have succeeded first. The result can be null,
	// which tests also use to show that an item does not exist.
	QQuickItem *find(const char *name) const { return item(QLatin1String(name), page_); }
	// This overload hides the one in ScreenTest, hence the qualified call to reach it.
	void click(const char *name) { ScreenTest::click(find(name)); }

	// Belongs to the tree under root_ and is not deleted here; each successful createPage points
	// it at the new page.
	QQuickItem *page_ = nullptr;
};

QQuickItem *TestSetup::createPage(bool manualOffered)
{
	// Set before the load, so that the page's bindings see the value when they are first
	// evaluated.
	setContext("manualSetupOffered", manualOffered);
	if (!show("Window { width: 800; height: 760; visible: true\n"
		  "  SetupPage { objectName: 'setup'; anchors.fill: parent } }"))
		return nullptr;
	page_ = root_->findChild<QQuickItem *>("setup");
	return page_;
}

/* The logo's drawing, not only its box, sits in the middle of the page. */
void TestSetup::logoInkIsCentred()
{
	QVERIFY(createPage());
	QQuickItem *logo = find("logo");
	QVERIFY(logo);
	// The layout may not have sized the logo yet, and a box of no width would leave nothing to
	// scan.
	QTRY_VERIFY(logo->width() > 0);
	const QImage shot = window_->grabWindow();
	// The scene's coordinates are used directly as pixel positions in the grabbed image, which
	// holds while one unit is one pixel.
	const QRect box = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height())).toRect();
	// The corner of the box stands for the background, so the drawing must not reach into its top
	// left pixel.
	const QColor back = shot.pixelColor(box.left(), box.top());
	// The bounds start crossed over: the first ink pixel pulls both to itself and later ones widen
	// the span. With no ink at all they stay crossed, and the check after the loop fails instead
	// of measuring an empty logo.
	int left = box.right(), right = box.left();
	for (int y = box.top(); y <= box.bottom(); ++y)
		for (int x = box.left(); x <= box.right(); ++x)
			if (std::abs(shot.pixelColor(x, y).lightness() - back.lightness()) > 60) {
				left = std::min(left, x);
				right = std::max(right, x);
			}
	QVERIFY(left < right);
	// Whole pixels are enough here, given the tolerance of 4: in a page 800 wide the centre is
	// 400, and ink centred from 396 to 404 passes.
	const int inkCentre = (left + right) / 2;
	const int pageCentre = int(page_->width()) / 2;
	QVERIFY2(std::abs(inkCentre - pageCentre) <= 4,
		 qPrintable(QString("ink centred at %1, page at %2").arg(inkCentre).arg(pageCentre)));
}

void TestSetup::choiceOffersManualOnlyWhenAsked_data()
{
	QTest::addColumn<bool>("offered");
	QTest::newRow("manual-setup") << true;
	QTest::newRow("plain start") << false;
}

void TestSetup::choiceOffersManualOnlyWhenAsked()
{
	QFETCH(bool, offered);
	QVERIFY(createPage(offered));
	QVERIFY(find("setupChoice")->isVisible());
	QVERIFY(!find("activation")->isVisible());
	QCOMPARE(find("manualSetup")->isVisible(), offered);
	if (!offered)
		return;
	// The form and the choice replace each other, and going back from the form must restore the
	// choice.
	click("manualSetup");
	QVERIFY(find("manualForm")->isVisible());
	QVERIFY(!find("setupChoice")->isVisible());
	click("manualBack");
	QVERIFY(find("setupChoice")->isVisible());
}

void TestSetup::validityLine_data()
{
	// The time left before the code expires, negative once it has. An expected text that ends in a
	// space is only the start of the line; without that space it is the whole line.
	QTest::addColumn<qint64>("leftMs");
	QTest::addColumn<QString>("text");

	// One hour is the longest time shown as a countdown; one second more and the line gives the
	// time of expiry instead.
	QTest::newRow("3600 s") << qint64(3600000) << "New code in 1:00:00";
	QTest::newRow("3601 s") << qint64(3601000) << "Code good until ";
	// These two rows fix the rounding to the nearest second: 59.5 s rounds up to 60 and shows
	// 1:00, while 59.4 s rounds down to 59 and shows 0:59.
	QTest::newRow("59.5 s") << qint64(59500) << "New code in 1:00";
	QTest::newRow("59.4 s") << qint64(59400) << "New code in 0:59";
	// Past the expiry the count stays at zero and does not go negative.
	QTest::newRow("expired") << qint64(-5000) << "New code in 0:00";
}

void TestSetup::validityLine()
{
	QFETCH(qint64, leftMs);
	QFETCH(QString, text);

	QVERIFY(createPage());
	click("activateManaged");
	QCOMPARE(core_->mode(), QString("managed"));
	QVERIFY(!find("validity")->isVisible());
	// The 7200 s only sets an expiry to count from. The time left comes from the row, as the
	// page's "now" is placed that far before the expiry.
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 7200}});
	QObject *tick = page_->findChild<QObject *>("tick");
	// The timer is stopped first, or its next tick could replace the "now" set below. For the row
	// of 3600000 ms, "now" becomes the expiry less one hour; for -5000 it lies five seconds after
	// the expiry.
	tick->setProperty("running", false);
	/* The count is on the monotonic clock. */
	tick->setProperty("now", double(core_->pairingExpiresMono() - leftMs));
	QQuickItem *line = find("validity");
	QVERIFY(line->isVisible());
	const QString shown = line->property("text").toString();
	// A whole text must match exactly, since a prefix test alone would let "New code in 1:00:00"
	// pass for "New code in 1:00". A prefix must have something after it.
	QVERIFY2(shown.startsWith(text) && (text.endsWith(' ') ? shown.size() > text.size() : shown == text),
		 qPrintable(shown));
	// The rest of the line must be what the core's own formatter gives for the expiry in the
	// current language, so the test does not depend on the hour at which it runs.
	if (text.endsWith(' '))
		QCOMPARE(shown.mid(text.size()),
			 core_->formatUntil(core_->pairingExpiresAt() / 1000.0, core_->language()));
}

void TestSetup::emptyCodeShowsPlaceholder()
{
	QVERIFY(createPage());
	// The core is told directly, without a click: the page must follow the core's state whatever
	// changed it.
	core_->chooseManaged();
	QQuickItem *tiles = find("codeTiles");
	QVERIFY(tiles->isVisible());
	// The row has its size before a code arrives, and its tiles show a middle dot. The height of
	// 62 is that of tiles with no word under them.
	QCOMPARE(tiles->implicitWidth(), 434.0);
	QCOMPARE(tiles->implicitHeight(), 62.0);
	QCOMPARE(itemUnder(itemUnder(tiles, "cell_0"), "glyph")->property("text").toString(),
		 QString::fromUtf8("·"));
	// Tile 4 is drawn as the gap, at the place the hyphen takes in a code such as "K7Q2-XM4D".
	QVERIFY(itemUnder(itemUnder(tiles, "cell_4"), "gapBar")->isVisible());
	// With no code there is nothing to picture or to copy, so the switch is hidden and the copy
	// button disabled.
	QVERIFY(!find("modes")->isVisible());
	QVERIFY(!find("copyCode")->isEnabled());
}

void TestSetup::tilesSpellTheCode()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}});
	QQuickItem *tiles = find("codeTiles");
	// One entry for each character of K7Q2-XM4D: the digits 7, 2 and 4 and the hyphen have no
	// word.
	const QStringList letters{"Kilo", "", "Quebec", "", "", "X-ray", "Mike", "", "Delta"};
	QCOMPARE(wordsUnder(tiles), letters);
	QVERIFY(find("modes")->isVisible());
	// Tiles with words are 52 taller than bare ones, 114 in all. The picture is hidden in this
	// mode but the height is the same as with pictures, so switching modes does not move the rest
	// of the page.
	QCOMPARE(itemUnder(tiles, "cell_0")->height(), 62.0 + 52);
	QVERIFY(!itemUnder(itemUnder(tiles, "cell_0"), "pic")->isVisible());

	click("seg_images");
	QCOMPARE(core_->codeTilesMode(), QString("images"));
	// The words now name the pictures. X has no other name than the letter itself, in French too.
	const QStringList pictured{"Kangaroo", "", "Quebec", "", "", "X", "Mountain", "", "Dolphin"};
	QCOMPARE(wordsUnder(tiles), pictured);
	auto *pic = itemUnder(itemUnder(tiles, "cell_0"), "pic");
	QVERIFY(pic->isVisible());
	QCOMPARE(pic->property("source").toUrl(), QUrl("qrc:/qt/qml/SvIlo/assets/codes/k.png"));
	// The image may finish loading after the click returns, so its status is polled. Ready also
	// proves that the file is really in the resources.
	QTRY_COMPARE(pic->property("status").toInt(), 1 /* Image.Ready */);
	QCOMPARE(pic->property("sourceSize").toSize(), QSize(72, 72));
	QCOMPARE(itemUnder(tiles, "cell_0")->height(), 62.0 + 52);
	QVERIFY(!itemUnder(itemUnder(tiles, "cell_1"), "pic")->isVisible());

	core_->setLanguageMode("fr");
	// Changing the language in the core is not enough for texts already on screen: retranslate
	// makes the engine evaluate its translated bindings again.
	engine_->retranslate();
	const QStringList french{"Kangourou", "", QString::fromUtf8("Québec"), "", "", "X", "Montagne", "", "Dauphin"};
	QCOMPARE(wordsUnder(tiles), french);
	// Back in letters mode the language is still French, yet the words are the same as before: the
	// spelling alphabet is not translated.
	click("seg_letters");
	QCOMPARE(wordsUnder(tiles), letters);
}

/* A code longer than expected, with emoji: a tile for each character as
 * a reader counts them, and the tiles inside the panel. */
void TestSetup::longCodeWithEmojiFitsWhole()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	// The literal is split after \x80 and \xA7 because a hex escape takes in every hex digit that
	// follows, and "CD" or "123" would become part of it. The code reads A, B, an emoji, C, D, a
	// hyphen, three emoji joined into one by zero-width joiners, then twelve digits.
	const QString code = QString::fromUtf8("AB\xF0\x9F\x98\x80" "CD-\xF0\x9F\x91\xA8\xE2\x80\x8D"
					       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "123456789012");
	deliver("prov.pairing", {{"code", code}, {"expires_in", 600}});
	QQuickItem *tiles = find("codeTiles");
	QCOMPARE(itemUnder(itemUnder(tiles, "cell_2"), "glyph")->property("text").toString(),
		 QString::fromUtf8("\xF0\x9F\x98\x80"));
	// The joined family is eight UTF-16 units but must fill one tile. Splitting by QChar would
	// break it up and shift every tile after it.
	QCOMPARE(itemUnder(itemUnder(tiles, "cell_6"), "glyph")->property("text").toString(),
		 QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
				   "\xF0\x9F\x91\xA7"));
	// 2 letters, 1 emoji, 2 letters, 1 hyphen, 1 family and 12 digits make 19 tiles, numbered 0 to
	// 18.
	QVERIFY(itemUnder(tiles, "cell_18"));
	QVERIFY(!itemUnder(tiles, "cell_19"));
	QTRY_VERIFY(tiles->property("fit").toDouble() < 1);
	QQuickItem *panel = find("codePanel");
	QQuickItem *row = itemUnder(tiles, "row");
	// The row's own width does not take in its scaling; mapped to the panel, the rectangle is the
	// one actually drawn.
	const QRectF shown = row->mapRectToItem(panel, QRectF(0, 0, row->width(), row->height()));
	QVERIFY2(shown.left() >= 0 && shown.right() <= panel->width(),
		 qPrintable(QString("tiles %1..%2 in a panel %3 wide").arg(shown.left()).arg(shown.right())
				    .arg(panel->width())));
}

void TestSetup::tilesWithoutPictures_data()
{
	QTest::addColumn<QString>("code");
	QTest::addColumn<QStringList>("words");
	QTest::addColumn<double>("height");

	// These four letters have a word but no picture, even in images mode. The tiles are then 82
	// high: 20 more than bare tiles for the word, and less than the 114 used where the code has
	// pictures.
	QTest::newRow("I, L, O, U only") << "I1L2-O3U4" << QStringList{"India", "", "Lima", "", "", "Oscar", "", "Uniform", ""}
					 << 82.0;
	QTest::newRow("digits only") << "1234-5678" << QStringList{"", "", "", "", "", "", "", "", ""} << 62.0;
	// Only capitals are looked up, so "k" gets neither word nor picture and the tiles stay bare.
	QTest::newRow("lower case is no letter") << "k123-4567" << QStringList{"", "", "", "", "", "", "", "", ""}
						 << 62.0;
}

void TestSetup::tilesWithoutPictures()
{
	QFETCH(QString, code);
	QFETCH(QStringList, words);
	QFETCH(double, height);

	// Set before the page exists, so it also checks that the page starts in the mode the core
	// holds.
	core_->setCodeTilesMode("images");
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", code}, {"expires_in", 600}});
	QQuickItem *tiles = find("codeTiles");
	QCOMPARE(wordsUnder(tiles), words);
	// With no picture to show, switching would change nothing, so the switch is not offered even
	// though images mode is on.
	QVERIFY(!find("modes")->isVisible());
	QCOMPARE(itemUnder(tiles, "cell_0")->height(), height);
	QCOMPARE(itemUnder(itemUnder(tiles, "cell_0"), "glyph")->property("text").toString(),
		 code.left(1));
}

void TestSetup::keyNeedsTwelveCharacters_data()
{
	QTest::addColumn<QString>("typed");
	QTest::addColumn<bool>("enabled");

	// Hyphens count and the spaces around do not: "abcd-efgh-i" has 11 characters, "abcd-efgh-ij"
	// has 12.
	QTest::newRow("11 with spaces around") << "   abcd-efgh-i   " << false;
	QTest::newRow("12 in lower case") << " abcd-efgh-ij " << true;
}

void TestSetup::keyNeedsTwelveCharacters()
{
	QFETCH(QString, typed);
	QFETCH(bool, enabled);

	QVERIFY(createPage());
	core_->chooseManaged();
	QVERIFY(!find("keyField")->isVisible());
	click("haveKey");
	QQuickItem *field = find("keyField");
	QVERIFY(field->isVisible());
	field->forceActiveFocus();
	for (const QChar ch : typed)
		QTest::keyClick(field->window(), ch.toLatin1());
	// The field keeps what was typed, spaces and small letters included. The capitals come from
	// the font alone, so the text is trimmed and raised only when it is sent.
	QCOMPARE(field->property("text").toString(), typed);
	QCOMPARE(field->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
	QCOMPARE(find("keyActivate")->isEnabled(), enabled);

	// Return must obey the same rule as the button, or a key that is too short could be sent from
	// the keyboard.
	QTest::keyClick(field->window(), Qt::Key_Return);
	QCOMPARE(CoreDouble::commandNames().contains("prov.enroll"), enabled);
	if (!enabled)
		return;
	/* Sent as shown, in capitals. */
	QCOMPARE(CoreDouble::lastCommand("prov.enroll").value("token").toString(), typed.trimmed().toUpper());
}

/* A key the service refuses stays in its field, shown with the notice,
 * to be mended and sent again; while one is being enrolled it is not
 * sent twice. */
void TestSetup::aRefusedKeyStaysToBeMended()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}});
	click("haveKey");
	QQuickItem *field = find("keyField");
	// Opening the field must give it the focus, perhaps a little later than the click; the keys
	// typed next depend on it.
	QTRY_VERIFY(field->hasActiveFocus());
	type("abcd-efgh-ijkx");
	QTest::keyClick(field->window(), Qt::Key_Return);
	QCOMPARE(CoreDouble::lastCommand("prov.enroll").value("token").toString(), QString("ABCD-EFGH-IJKX"));
	deliver("prov.state", {{"state", "enrolling"}});
	QVERIFY(!find("keyActivate")->isEnabled());
	// The disabled button does not cover this way in: Return must also be ignored while enrolling,
	// so the count stays at 1.
	QTest::keyClick(field->window(), Qt::Key_Return);
	QCOMPARE(CoreDouble::commandNames().count("prov.enroll"), 1);

	// The error comes before the return to pairing, so the notice must survive the change of state
	// that follows.
	deliver("prov.error", {{"op", "enroll"}, {"status", 404}});
	deliver("prov.state", {{"state", "pairing"}});
	QVERIFY(QQuickTest::qWaitForPolish(field->window()));
	QVERIFY(field->isVisible());
	QVERIFY(field->hasActiveFocus());
	QCOMPARE(field->property("text").toString(), QString("abcd-efgh-ijkx"));
	QVERIFY(visibleTexts(find("keyActivate")->window()->contentItem())
			.contains("This activation key is invalid, expired or already used."));
	QVERIFY(find("keyActivate")->isEnabled());

	// The last character is replaced with no click or caret move in between: "ijkx" becomes "ijkl"
	// only if the caret stayed at the end of the field.
	QTest::keyClick(field->window(), Qt::Key_Backspace);
	type("l");
	QTest::keyClick(field->window(), Qt::Key_Return);
	QCOMPARE(CoreDouble::commandNames().count("prov.enroll"), 2);
	QCOMPARE(CoreDouble::lastCommand("prov.enroll").value("token").toString(), QString("ABCD-EFGH-IJKL"));
}

void TestSetup::noticesOfTheBridge()
{
	QVERIFY(createPage());
	click("activateManaged");
	QQuickItem *notice = find("provNotice");
	QVERIFY(!notice->isVisible());
	// The reply to the start command itself can fail, before any event arrives, and its error must
	// reach the same notice as later ones. The newer error then replaces the older text.
	CoreDouble::answer("prov.start", {{"ok", false}, {"error", "invalid"}});
	QVERIFY(notice->isVisible());
	QCOMPARE(notice->property("text").toString(), QString("Invalid activation server address."));
	deliver("prov.error", {{"op", "enroll"}, {"status", 404}});
	QCOMPARE(notice->property("text").toString(),
		 QString("This activation key is invalid, expired or already used."));
}

void TestSetup::signinEmptyList()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	QVERIFY(!find("signinButton")->isVisible());
	// The sign-in button appears only once the pairing says that sign-in is possible.
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	// Already signed in, so the button leads straight to the softphones with no browser step.
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	click("signinButton");
	QVERIFY(find("signinPart")->isVisible());
	QVERIFY(!find("codePanel")->isVisible());
	deliver("prov.signin.softphones", {{"softphones", QJsonArray{}}});
	QCOMPARE(find("signinText")->property("text").toString(),
		 QString("No softphone is given to ana@example.com yet. Ask your administrator, or use the activation code."));
	QVERIFY(!find("softphone_0"));
	// The back button has a second meaning inside the sign-in panel: it returns to the code and
	// keeps the activation going, where from the code it cancels everything.
	QCOMPARE(find("setupBack")->property("text").toString(), QString("Back to the code"));
	click("setupBack");
	QVERIFY(core_->signinState().isEmpty());
	QVERIFY(find("codePanel")->isVisible());
}

void TestSetup::signinChoiceActivates()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	click("signinButton");
	// Three steps of naming a softphone: the first has its own name, the second takes that of its
	// first line, "Sales", and the third, with an empty name and no lines, falls back to its id
	// "e3".
	const QJsonArray list{
		QJsonObject{{"endpoint_id", "e1"}, {"display_name", "Front desk"}, {"enterprise_id", "acme"},
			    {"lines", QJsonArray{QJsonObject{{"username", "201"}}, QJsonObject{{"username", "202"}}}}},
		QJsonObject{{"endpoint_id", "e2"}, {"enterprise_id", "acme"},
			    {"lines", QJsonArray{QJsonObject{{"display_name", "Sales"}, {"username", "301"}}}}},
		QJsonObject{{"endpoint_id", "e3"}, {"display_name", ""}}};
	deliver("prov.signin.softphones", {{"softphones", list}});
	QCOMPARE(find("signinText")->property("text").toString(),
		 QString("Signed in as ana@example.com. Choose the softphone to use on this computer:"));
	const auto texts = [this](const char *choice) {
		QStringList out;
		// The choice also holds items that are not texts. Having an "elide" property picks out the
		// text items, in the order in which they stand in the tree.
		for (QQuickItem *t : find(choice)->findChildren<QQuickItem *>())
			if (t->metaObject()->indexOfProperty("elide") >= 0)
				out << t->property("text").toString();
		return out;
	};
	QCOMPARE(texts("softphone_0"), (QStringList{"Front desk", QString::fromUtf8("acme · 201 · 202")}));
	QCOMPARE(texts("softphone_1"), (QStringList{"Sales", QString::fromUtf8("acme · 301")}));
	// Only the first text is compared, since this entry has no enterprise or lines to fill the
	// second.
	QCOMPARE(texts("softphone_2").first(), QString("e3"));

	click("softphone_1");
	QCOMPARE(core_->signinState(), QString("enrolling"));
	QCOMPARE(CoreDouble::lastCommand("prov.signin.enroll").value("endpoint_id").toString(), QString("e2"));
	// The list goes as soon as one is chosen, so a second choice can't be made while the first is
	// being enrolled.
	QVERIFY(!find("softphone_0"));
	deliver("prov.state", {{"state", "active"}});
	QVERIFY(find("codePanel")->isVisible());
}

/* Where no browser opens the sign-in address, the panel says so and shows
 * the address to copy, in place of a wait that would never end. */
void TestSetup::signinAddressToCopy()
{
	// Built before the sign-in starts and kept to the end of the test, so it is in place when the
	// address arrives.
	BrowserStub browser(3);
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	deliver("iam.state", {{"signed_in", false}});
	click("signinButton");
	QCOMPARE(core_->signinState(), QString("login"));
	QVERIFY(find("signinBusy")->isVisible());
	const QString address = "https://id.example.com/login?state=s1";
	CoreDouble::answer("iam.login", {{"ok", true}, {"data", QJsonObject{{"url", address}}}});
	// The failure to open a browser is known only some time after the answer, so the fallback is
	// awaited.
	QTRY_VERIFY(find("linkFallback")->isVisible());
	QCOMPARE(textOf("linkField", page_), address);
	QCOMPARE(textOf("linkFallbackText", page_),
		 QString("Your web browser didn't open. Copy this address and open it in a browser:"));
	QVERIFY(!find("signinBusy")->isVisible());
	click("copyLink");
	QCOMPARE(core_->clipboardText(), address);
	window_->grabWindow().save(QDir::temp().filePath("setup-signin-link.png"));

	/* Signed in by hand: the panel goes on to the softphones. */
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	QCOMPARE(core_->signinState(), QString("loading"));
	QVERIFY(!find("linkFallback")->isVisible());
}

/* The choices drawn by the screen itself (the code's look, the softphones)
 * take the focus with Tab, show it, and act on Space and Return. */
void TestSetup::keyboardReachesEveryChoice()
{
	QVERIFY(createPage());
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	// Presses Tab until the named item has the focus. The limit of 40 turns an item that Tab can't
	// reach into a failure instead of an endless loop; one that already has the focus needs no
	// press.
	const auto tabTo = [this](const char *name) {
		QQuickItem *target = find(name);
		for (int i = 0; i < 40 && window_->activeFocusItem() != target; ++i)
			QTest::keyClick(window_, Qt::Key_Tab);
		return window_->activeFocusItem() == target;
	};
	// The mode not in use is chosen, so that Space has a change to make whichever mode the core
	// starts in.
	const QString other = core_->codeTilesMode() == "images" ? "letters" : "images";
	QVERIFY(tabTo(qPrintable("seg_" + other)));
	QVERIFY(itemUnder(find(qPrintable("seg_" + other)), "focusRing")->isVisible());
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(core_->codeTilesMode(), other);

	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	click("signinButton");
	deliver("prov.signin.softphones",
		{{"softphones", QJsonArray{QJsonObject{{"endpoint_id", "e1"}, {"display_name", "Front desk"}},
					   QJsonObject{{"endpoint_id", "e2"}, {"display_name", "Sales"}}}}});
	QVERIFY(tabTo("softphone_1"));
	QVERIFY(itemUnder(find("softphone_1"), "focusRing")->isVisible());
	// The ring must follow the focus, not appear on all the choices at once.
	QVERIFY(!itemUnder(find("softphone_0"), "focusRing")->isVisible());
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(core_->signinState(), QString("enrolling"));
	QCOMPARE(CoreDouble::lastCommand("prov.signin.enroll").value("endpoint_id").toString(), QString("e2"));
}

/* In the smallest main window, in French and the dark theme, the code's
 * panel is taller than the window: Tab brings each control into view and
 * marks it with its ring (a text field with its caret and border). */
void TestSetup::tabShowsEachControlInTheSmallestWindow()
{
	QVERIFY(createPage());
	core_->setLanguageMode("fr");
	theme()->setMode("dark");
	window_->resize(760, 560);
	core_->chooseManaged();
	deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	// Puts the focus on no control in particular, so that the walk starts from the window itself.
	window_->contentItem()->forceActiveFocus();
	QQuickItem *first = nullptr;
	QStringList walked;
	// tabToNext ends the walk by returning null; the limit of 30 stops it if that never comes.
	for (int step = 0; step < 30; ++step) {
		QQuickItem *focused = tabToNext(window_, first);
		if (!focused)
			break;
		walked << focused->objectName();
		// Scrolling to the control may take a moment, so its place is polled, while the ring must
		// be there by then.
		QTRY_VERIFY2(inWindowHeight(focused), qPrintable(focused->objectName() + " out of view"));
		QVERIFY2(showsFocus(focused), qPrintable(focused->objectName() + " shows no ring"));
	}
	window_->grabWindow().save(QDir::temp().filePath("setup-focus-dark-fr.png"));
	// Without this the test would pass on a walk that ended at once, as the checks in the loop see
	// only the controls reached.
	for (const char *name : {"lang_fr", "lang_en", "copyCode", "haveKey", "signinButton", "setupBack"})
		QVERIFY2(walked.contains(name), qPrintable(walked.join(", ")));
}

void TestSetup::manualFormSaves_data()
{
	QTest::addColumn<QString>("proxy");
	QTest::addColumn<QString>("sentProxy");

	// A proxy without a transport gets the form's own, here tcp. One that names udp is left alone,
	// and an empty one stays empty instead of becoming a bare ";transport=tcp".
	QTest::newRow("proxy gets the transport") << "sip:pbx.example.com" << "sip:pbx.example.com;transport=tcp";
	QTest::newRow("proxy names its transport") << "sip:pbx.example.com;transport=udp"
						   << "sip:pbx.example.com;transport=udp";
	QTest::newRow("no proxy") << "" << "";
}

void TestSetup::manualFormSaves()
{
	QFETCH(QString, proxy);
	QFETCH(QString, sentProxy);

	QVERIFY(createPage(true));
	click("manualSetup");
	// Saving needs both user and domain: with "201" alone the button is still disabled.
	QVERIFY(!find("manualSave")->isEnabled());
	find("mUser")->setProperty("text", "201");
	QVERIFY(!find("manualSave")->isEnabled());
	find("mDomain")->setProperty("text", " 127.0.0.1 ");
	find("mPass")->setProperty("text", " pw ");
	find("mProxy")->setProperty("text", proxy);
	QVERIFY(find("manualSave")->isEnabled());
	click("manualSave");

	QCOMPARE(core_->mode(), QString("manual"));
	const QVariantMap stored = core_->manualAccount();
	QCOMPARE(stored.value("uri").toString(), QString("sip:201@127.0.0.1"));
	QCOMPARE(stored.value("password").toString(), QString(" pw "));
	QCOMPARE(stored.value("proxy").toString(), sentProxy);
	// The account's transport is that of the form even in the row where the proxy names udp.
	QCOMPARE(stored.value("transport").toString(), QString("tcp"));
	QVERIFY(!find("manualForm")->isVisible());
}

void TestSetup::cancelLeavesTheActivation()
{
	QVERIFY(createPage());
	click("activateManaged");
	QVERIFY(find("activation")->isVisible());
	click("setupBack");
	QVERIFY(core_->mode().isEmpty());
	// Clearing the mode is not enough: the bridge must also be told to stop.
	QVERIFY(CoreDouble::commandNames().contains("prov.stop"));
	QVERIFY(find("setupChoice")->isVisible());
}

void TestSetup::viewsInFrench_data()
{
	QTest::addColumn<QString>("view");
	QTest::addColumn<QStringList>("texts");

	// The texts are compared whole, so typographic apostrophes and the no-break space before the
	// colon must match exactly.
	QTest::newRow("choice") << "choice"
				<< QStringList{"Bienvenue dans Sulvan Ilo",
					       "Activez ce téléphone avec Sulvan\u00a0: votre administrateur le relie à "
					       "votre ligne, et il se configure dès que c’est fait.",
					       "Activer avec Sulvan", "Configuration manuelle (avancée)"};
	QTest::newRow("code") << "code"
			      << QStringList{"Code d’activation",
					     "Donnez ce code à votre administrateur, ou entrez-le sur "
					     "portal.sulvan.com (Appareils › Activer un appareil).",
					     "Copier le code", "Lettres", "Images", "ou",
					     "Se connecter avec Sulvan", "Activer", "Annuler"};
	QTest::newRow("sign-in") << "sign-in"
				 << QStringList{"Se connecter avec Sulvan",
						"Aucun téléphone logiciel n’est encore attribué à ana@example.com. "
						"Demandez à votre administrateur, ou utilisez le code d’activation.",
						"Retour au code"};
	QTest::newRow("manual form") << "manual"
				     << QStringList{"Utilisateur", "Domaine", "ID d’authentification",
						    "Mot de passe", "Mandataire", "Transport", "Nom affiché",
						    "Retour", "Enregistrer"};
}

/* The language buttons turn the screen to English and back to French at
 * once, and every view then shows in French. */
void TestSetup::viewsInFrench()
{
	QFETCH(QString, view);
	QFETCH(QStringList, texts);

	QVERIFY(createPage(true));
	// English comes first so that the French texts are the result of a switch on the live page,
	// whatever the language at the start.
	click("lang_en");
	QCOMPARE(core_->language(), QString("en"));
	QVERIFY(visibleTexts(page_).contains("Welcome to Sulvan Ilo"));
	click("lang_fr");
	QCOMPARE(core_->language(), QString("fr"));
	if (view == "manual") {
		click("manualSetup");
	} else if (view != "choice") {
		click("activateManaged");
		deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
		// Opens the key field, without which its "Activer" button would not be among the visible
		// texts.
		click("haveKey");
	}
	if (view == "sign-in") {
		deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
		click("signinButton");
		deliver("prov.signin.softphones", {{"softphones", QJsonArray{}}});
	}
	QVERIFY(QQuickTest::qWaitForPolish(page_->window()));
	const QStringList shown = visibleTexts(page_);
	for (const QString &text : std::as_const(texts))
		QVERIFY2(shown.contains(text), qPrintable(text + "\nshown: " + shown.join(" | ")));
	if (view != "code")
		return;
	// Only the start is compared, as the rest counts down while the test runs.
	QVERIFY(find("validity")->property("text").toString().startsWith("Nouveau code dans "));
	deliver("prov.error", {{"op", "enroll"}, {"status", 404}});
	QCOMPARE(find("provNotice")->property("text").toString(),
		 QString("Cette clé d’activation est invalide, expirée ou déjà utilisée."));
}

// Defines main for this test. The moc output is included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
