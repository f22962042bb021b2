// The call-forwarding dialog, the forwarding banner and the suggestions
// dialog over the real bridge on the scripted core: what they show for the
// core's states, what they send, and every refusal message.
#include "core_double.h"
#include "quick_find.h"
#include "screen_test.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Sends the core's report on one line. Account, mode and number are set here; confirm starts false
// and supported true, so a plain call describes a line whose server reports its forwarding.
void forwardState(const QString &account, const QString &mode, const QString &to = QString(),
		  const QJsonObject &extra = {})
{
	QJsonObject ev{{"account", account}, {"mode", mode}, {"to", to}, {"confirm", false},
		       {"supported", true}};
	// QJsonObject::insert replaces the value of a key that is already there, so extra can override
	// a default as well as add a key. With {{"supported", false}} the event carries supported
	// false; with {{"assumed", true}} it gains a key that the defaults don't have.
	for (auto it = extra.begin(); it != extra.end(); ++it)
		ev.insert(it.key(), it.value());
	deliver("forward.state", ev);
}

/* The core takes the change of l1 on; its end comes later. */
void takeOn(const QString &via = QStringLiteral("codes"))
{
	// This answers the forward.set that the dialog or the banner sent, so it must follow the click
	// that sends it. The ok here means accepted, not done: the outcome comes with endChange().
	CoreDouble::answer("forward.set",
			   {{"ok", true}, {"data", QJsonObject{{"via", via}, {"account", "l1"}}}});
}

/* The end of the change of l1: done, or failed with the error word. */
void endChange(const QString &error = QString())
{
	// The empty word stands for success: endChange() sends ok true and no error key,
	// endChange("refused") sends ok false with error "refused".
	QJsonObject ev{{"account", "l1"}, {"ok", error.isEmpty()}};
	if (!error.isEmpty())
		ev.insert("error", error);
	deliver("forward.result", ev);
}

} // namespace

// Qt Test runs the private slots as tests, and takes the rows of a test from the slot of the same
// name with _data added, so the two must be renamed together. The helpers are plain methods and so
// don't run as tests.
class TestForwarding : public ScreenTest
{
	Q_OBJECT

private slots:
	void dialogValidates_data();
	void dialogValidates();
	void dialogSends_data();
	void dialogSends();
	void dialogRefusals_data();
	void dialogRefusals();
	void dialogOpensTheForwardedLine();
	void dialogLoadsTheLine();
	void optionsShowOnlyTheirFields();
	void bannerTexts_data();
	void bannerTexts();
	void bannerTurnsOffInOneClick();
	void suggestionResults_data();
	void suggestionResults();
	void suggestionCards();
	void dialogsInFrenchAndDark();
	void mainWindowHostsBannerAndDialog();

private:
	QObject *openDialog(const QString &account = QString());
	QObject *openSuggestions();
	void choose(const char *option) { click(item(option)); }
	void typeInto(const char *field, const QString &text);

	// Set by openDialog(), so a test that reads it must have called that first. The tests of the
	// suggestions dialog and of the main window keep a local pointer instead.
	QObject *dialog_ = nullptr;
};

// Puts the dialog and the banner in one window, so a test can check that a result shows in the one
// and not in the other. The banner's property changed records the line that its changeRequested
// signal names. With an empty account the dialog picks the line itself. Returns null when the
// window can't be made or the dialog isn't open within 5 s.
QObject *TestForwarding::openDialog(const QString &account)
{
	if (!show("Window { width: 800; height: 700; visible: true\n"
		  "  ForwardDialog { objectName: 'dlg' }\n"
		  "  ForwardBanner { objectName: 'banner'; width: parent.width\n"
		  "    onChangeRequested: (a) => changed = a\n"
		  "    property string changed: '' } }"))
		return nullptr;
	dialog_ = root_->findChild<QObject *>("dlg");
	// A QML function with an untyped parameter is seen from C++ as taking a QVariant; passing the
	// account as a QString argument would not match its signature.
	QMetaObject::invokeMethod(dialog_, "openNow", Q_ARG(QVariant, account));
	// A Qt Quick popup sets opened once its enter transition is over, later than visible, so the
	// clicks that follow meet controls at rest.
	if (!QTest::qWaitFor([&] { return dialog_->property("opened").toBool(); }, 5000))
		return nullptr;
	return dialog_;
}

void TestForwarding::typeInto(const char *field, const QString &text)
{
	QQuickItem *f = item(field);
	// The old text goes by property, the new one comes as key presses, so the field handles it as
	// a user's input. The focus has to be there before the typing starts.
	f->setProperty("text", QString());
	f->forceActiveFocus();
	type(text);
}

// Input that must not leave the dialog. "514 555 12345" has 3 + 3 + 5 = 11 digits and no leading 1
// to drop, unlike "+1 (514) 555-1234" in dialogSends, which is accepted. The extensions lie on
// both sides of the accepted "123": one digit is too short, seven are too long.
void TestForwarding::dialogValidates_data()
{
	QTest::addColumn<QString>("option");
	QTest::addColumn<QString>("field");
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("error");

	const QString number = "Enter a 10-digit number, e.g. (514) 555-1234.";
	QTest::newRow("11 digits") << "optExternal" << "number" << "514 555 12345" << number;
	QTest::newRow("a letter") << "optExternal" << "number" << "514-555-123a" << number;
	QTest::newRow("extension 1") << "optInternal" << "extension" << "1" << "Enter an extension number.";
	QTest::newRow("extension 7 digits") << "optInternal" << "extension" << "1234567"
					   << "Enter an extension number.";
}

void TestForwarding::dialogValidates()
{
	QFETCH(QString, option);
	QFETCH(QString, field);
	QFETCH(QString, text);
	QFETCH(QString, error);
	addLine("l1");
	forwardState("l1", "off");
	QVERIFY(openDialog());
	click(item(option));
	typeInto(qPrintable(field), text);
	// Forgets what opening and typing may have sent, so that the count of forward.set below speaks
	// for the click on Save alone.
	CoreDouble::clearCommands();
	click(item("saveButton"));
	QCOMPARE(dialog_->property("error").toString(), error);
	QVERIFY(item("error")->isVisible());
	QCOMPARE(countOf("forward.set"), 0);
	/* Editing the field clears the message. */
	item(field)->forceActiveFocus();
	// One more key, whatever it makes of the input: "514 555 12345" is still no 10-digit number
	// after it, yet the message goes. Editing clears it, not a valid value.
	type("1");
	QCOMPARE(dialog_->property("error").toString(), QString());
}

// The args are compared as a whole object, so a missing, extra or differently typed key fails the
// row too.
void TestForwarding::dialogSends_data()
{
	QTest::addColumn<QString>("option");
	QTest::addColumn<QString>("field");
	QTest::addColumn<QString>("text");
	QTest::addColumn<bool>("tick");
	QTest::addColumn<QJsonObject>("args");

	// The signs and blanks go, which leaves 15145551234, and then the leading 1, which leaves the
	// ten digits 5145551234.
	QTest::newRow("+1 (514) 555-1234 with a key press")
		<< "optExternal" << "number" << "+1 (514) 555-1234" << true
		<< QJsonObject{{"account", "l1"}, {"mode", "external"}, {"to", "5145551234"}, {"confirm", true}};
	QTest::newRow("1.514.555.1234")
		<< "optExternal" << "number" << "1.514.555.1234" << false
		<< QJsonObject{{"account", "l1"}, {"mode", "external"}, {"to", "5145551234"}, {"confirm", false}};
	// The blanks around 123 are cut. The key press is ticked under the outside number first, but
	// belongs to that option, so confirm must go out false.
	QTest::newRow("extension with blanks, the key press dropped")
		<< "optInternal" << "extension" << " 123 " << true
		<< QJsonObject{{"account", "l1"}, {"mode", "internal"}, {"to", "123"}, {"confirm", false}};
	// No field means that nothing is typed. The line starts forwarded to 200, so the empty to
	// shows that the old extension isn't sent along with mode off.
	QTest::newRow("off") << "optOff" << "" << "" << false
		<< QJsonObject{{"account", "l1"}, {"mode", "off"}, {"to", ""}, {"confirm", false}};
}

void TestForwarding::dialogSends()
{
	QFETCH(QString, option);
	QFETCH(QString, field);
	QFETCH(QString, text);
	QFETCH(bool, tick);
	QFETCH(QJsonObject, args);
	addLine("l1");
	// The line starts with a forward that none of the rows asks for, so a value left over from
	// loading would show in the args.
	forwardState("l1", "internal", "200");
	QVERIFY(openDialog());
	// The key press box shows only under the outside number, so that option is chosen before the
	// box can be clicked; the row's own option is chosen after it.
	if (tick) {
		click(item("optExternal"));
		click(item("confirmKey"));
	}
	click(item(option));
	if (!field.isEmpty())
		typeInto(qPrintable(field), text);
	click(item("saveButton"));
	// Checked before the core has answered: the command has gone out, and the dialog already shows
	// that it is saving.
	QCOMPARE(argsOf("forward.set"), args);
	QVERIFY(dialog_->property("saving").toBool());
	QCOMPARE(item("saveButton")->property("text").toString(), QString("Saving…"));
	/* Taken on is not done: the dialog waits for the end. */
	takeOn();
	QVERIFY(dialog_->property("saving").toBool());
	QVERIFY(dialog_->property("visible").toBool());
	endChange();
	// Retried, because a popup may stay visible for the length of its exit transition.
	QTRY_VERIFY(!dialog_->property("visible").toBool());
}

// byServer tells when the refusal comes: false, in the core's direct answer to forward.set; true,
// in the result after the core took the change on. "failed" comes both ways and must read the
// same. no_account and failed have no sentence of their own, so the general one carries the word
// in brackets.
void TestForwarding::dialogRefusals_data()
{
	QTest::addColumn<QString>("word");
	QTest::addColumn<bool>("byServer");
	QTest::addColumn<QString>("message");
	QTest::newRow("busy") << "busy" << false << "Finish the current call first.";
	QTest::newRow("self") << "self" << false << "You can't forward a line to itself.";
	QTest::newRow("invalid_number") << "invalid_number" << false << "This number isn't valid.";
	QTest::newRow("no_account") << "no_account" << false
				    << "The forward couldn't be changed (no_account).";
	QTest::newRow("failed") << "failed" << false << "The forward couldn't be changed (failed).";
	QTest::newRow("refused by the server") << "refused" << true
		<< "The server refused this change: the forward is as it was.";
	QTest::newRow("no answer from the server") << "unreachable" << true
		<< "The server didn't answer: the forward is as it was.";
	QTest::newRow("code call failed") << "failed" << true << "The forward couldn't be changed (failed).";
}

void TestForwarding::dialogRefusals()
{
	QFETCH(QString, word);
	QFETCH(bool, byServer);
	QFETCH(QString, message);
	addLine("l1");
	forwardState("l1", "off");
	QVERIFY(openDialog());
	click(item("optExternal"));
	typeInto("number", "514-555-1234");
	click(item("saveButton"));
	// Both paths end in the same checks. The server's refusal needs takeOn() first, as a result
	// belongs to a change that was taken on.
	if (byServer) {
		takeOn();
		endChange(word);
	}
	else {
		CoreDouble::answer("forward.set", {{"ok", false}, {"error", word}});
	}
	// QCOMPARE doesn't retry, so the message must stand as soon as the answer or the result has
	// been delivered.
	QCOMPARE(dialog_->property("error").toString(), message);
	QVERIFY(dialog_->property("visible").toBool());
	QVERIFY(!dialog_->property("saving").toBool());
	/* The input stays, and the line's state is as it was. */
	QCOMPARE(item("number")->property("text").toString(), QString("514-555-1234"));
	// There is one line, so first() is l1. The mode is still the off reported at the start: the
	// bridge must not take over the external that was asked for.
	QCOMPARE(core_->forwards().first().toMap().value("mode").toString(), QString("off"));
}

// Opened without an account, the dialog must choose l2, the line with a forward, though l1 was
// added first. Two lines make the line choice show, and supported false the note about the server.
void TestForwarding::dialogOpensTheForwardedLine()
{
	addLine("l1");
	addLine("l2");
	forwardState("l1", "off");
	forwardState("l2", "external", "5145551234", {{"supported", false}});
	QVERIFY(openDialog());
	QCOMPARE(dialog_->property("account").toString(), QString("l2"));
	QVERIFY(item("linePick")->isVisible());
	QVERIFY(item("unsupported")->isVisible());
	// The state holds bare digits, 5145551234; the field shows them grouped.
	QCOMPARE(item("number")->property("text").toString(), QString("(514) 555-1234"));
	QVERIFY(!item("confirmKey")->property("checked").toBool());
}

// The counterpart of dialogOpensTheForwardedLine: with one line, whose server reports its state,
// neither the line choice nor the note shows, and confirm true arrives as a ticked box.
void TestForwarding::dialogLoadsTheLine()
{
	addLine("l1");
	forwardState("l1", "external", "5145551234", {{"confirm", true}});
	QVERIFY(openDialog("l1"));
	QVERIFY(!item("linePick")->isVisible());
	QVERIFY(!item("unsupported")->isVisible());
	QCOMPARE(dialog_->property("mode").toString(), QString("external"));
	QVERIFY(item("confirmKey")->property("checked").toBool());
	/* A result while closed is ignored; the next opening starts clean. */
	click(item("cancel"));
	QTRY_VERIFY(!dialog_->property("visible").toBool());
	// Raised on the bridge directly, with no change under way. In an open dialog that waits for
	// its save, "busy" gives a message, as dialogRefusals shows; here the error must stay empty.
	emit core_->forwardResult(false, "busy");
	QCOMPARE(dialog_->property("error").toString(), QString());
}

/* An option's fields show only while it is chosen, to the eye and to the
 * probe (null for a field not shown). The dialog keeps its size and place:
 * the option clicked and the buttons stay under the pointer, except an
 * option that comes up as the fields above it close. */
void TestForwarding::optionsShowOnlyTheirFields()
{
	addLine("l1");
	forwardState("l1", "off");
	QVERIFY(openDialog());
	// Qt Quick lays items out in the polish step before a frame. Without this wait, and the one
	// after each click, place() could read positions from before the layout.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const auto place = [&](const char *name) { return item(name)->mapToScene({0, 0}); };
	const QPointF save = place("saveButton");
	// The steps run in order, each from the option that the one before left chosen. Only the sixth
	// has stays false: optInternal is clicked while the fields of optExternal are open above it,
	// and moves up as they close. In the third step the fields that close lie below the option
	// clicked, so it stays.
	const struct {
		const char *option;
		bool stays;
	} steps[] = {{"optOff", true},	     {"optInternal", true}, {"optExternal", true},
		     {"optOff", true},	     {"optExternal", true}, {"optInternal", false},
		     {"optExternal", true}};
	for (const auto &step : steps) {
		const QByteArray option(step.option);
		const QPointF before = place(step.option);
		choose(step.option);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		const bool external = option == "optExternal", internal = option == "optInternal";
		QCOMPARE(item("number")->isVisible(), external);
		QCOMPARE(item("confirmKey")->isVisible(), external);
		QCOMPARE(item("extension")->isVisible(), internal);
		// The probe must agree with the screen: it gives null for a field that is hidden, while
		// save has a value whatever the option.
		const QJsonObject r = nextProbe("forward-dialog");
		QCOMPARE(r.value("mode").toString(), QString(external ? "external" : internal ? "internal" : "off"));
		QCOMPARE(r.value("number").isNull(), !external);
		QCOMPARE(r.value("confirm").isNull(), !external);
		QCOMPARE(r.value("extension").isNull(), !internal);
		QCOMPARE(r.value("save").isNull(), false);
		if (step.stays)
			QCOMPARE(place(step.option), before);
		// Compared with the place at the opening, not with the step before, so small shifts can't
		// add up unnoticed.
		QCOMPARE(place("saveButton"), save);
	}
}

void TestForwarding::bannerTexts_data()
{
	QTest::addColumn<QStringList>("lines");
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QString>("to");
	QTest::addColumn<QJsonObject>("extra");
	QTest::addColumn<QString>("text");

	// Two additions, each from its own key: confirm gives "(key press to answer)", assumed gives
	// "(not confirmed by the server)".
	QTest::newRow("outside number with a key press, not confirmed")
		<< QStringList{"l1"} << "external" << "5145551234"
		<< QJsonObject{{"confirm", true}, {"assumed", true}}
		<< "Your calls also ring at (514) 555-1234 (key press to answer). (not confirmed by the server)";
	QTest::newRow("outside number")
		<< QStringList{"l1"} << "external" << "5145551234" << QJsonObject()
		<< "Your calls also ring at (514) 555-1234.";
	QTest::newRow("extension") << QStringList{"l1"} << "internal" << "204" << QJsonObject()
				   << "Your calls are forwarded to extension 204.";
	// With more than one line the text starts with the line's name; with one it doesn't, as the
	// row before shows. l0 stays off.
	QTest::newRow("second of two lines")
		<< QStringList{"l0", "l1"} << "internal" << "204" << QJsonObject()
		<< "Line l1: Your calls are forwarded to extension 204.";
}

void TestForwarding::bannerTexts()
{
	QFETCH(QStringList, lines);
	QFETCH(QString, mode);
	QFETCH(QString, to);
	QFETCH(QJsonObject, extra);
	QFETCH(QString, text);
	// The lines start off, so the banner must be hidden until the event for l1, the line that each
	// row forwards.
	for (const QString &line : lines) {
		addLine(line);
		forwardState(line, "off");
	}
	// Called for the window that holds the banner; the dialog itself isn't needed here and is
	// closed again.
	QVERIFY(openDialog());
	QMetaObject::invokeMethod(dialog_, "close");
	QQuickItem *banner = item("banner");
	QVERIFY(!banner->isVisible());
	// Being hidden isn't enough: the height must be 0 too, or what is placed by it would keep a
	// gap.
	QCOMPARE(banner->height(), 0.0);
	forwardState("l1", mode, to, extra);
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("forwardText", banner), text);
	// shown is a switch apart from the core's state: l1 is still forwarded, yet the banner goes.
	banner->setProperty("shown", false);
	QVERIFY(!banner->isVisible());
	QCOMPARE(banner->height(), 0.0);
}

void TestForwarding::bannerTurnsOffInOneClick()
{
	addLine("l1");
	forwardState("l1", "internal", "204");
	QVERIFY(openDialog());
	QMetaObject::invokeMethod(dialog_, "close");
	// The dialog has to be gone before the clicks on the banner, which it could otherwise take.
	QTRY_VERIFY(!dialog_->property("visible").toBool());
	QQuickItem *banner = item("banner");
	click(itemUnder(banner, "forwardChange"));
	// Written by the onChangeRequested handler in openDialog(): the signal must name the line that
	// the row is about.
	QCOMPARE(banner->property("changed").toString(), QString("l1"));
	click(itemUnder(banner, "forwardOff"));
	QCOMPARE(argsOf("forward.set"),
		 (QJsonObject{{"account", "l1"}, {"mode", "off"}, {"to", ""}, {"confirm", false}}));
	/* A refusal says why under the row, which stays; the dialog shows
	 * nothing. */
	QVERIFY(!itemUnder(banner, "forwardOff")->isEnabled());
	CoreDouble::answer("forward.set", {{"ok", false}, {"error", "busy"}});
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("forwardFailure", banner), QString("Finish the current call first."));
	QCOMPARE(dialog_->property("error").toString(), QString());
	/* So does a server that turns it down; a new try clears the reason. */
	click(itemUnder(banner, "forwardOff"));
	// The reason goes with the click itself; the core hasn't answered the second command yet.
	QVERIFY(!itemUnder(banner, "forwardFailure")->isVisible());
	takeOn();
	// A change that is only taken on leaves the text alone: the old forward holds until the end is
	// known.
	QCOMPARE(textOf("forwardText", banner), QString("Your calls are forwarded to extension 204."));
	endChange("refused");
	QCOMPARE(textOf("forwardFailure", banner),
		 QString("The server refused this change: the forward is as it was."));
	QVERIFY(itemUnder(banner, "forwardOff")->isEnabled());
	/* Off: with the pointer still on it, the row stays in its place and
	 * says so, its Turn off greyed; the pointer gone, so is the bar. */
	forwardState("l1", "off");
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("forwardText", banner), QString("Your calls are no longer forwarded."));
	QVERIFY(!itemUnder(banner, "forwardOff")->isEnabled());
	// The middle of the window, 4 px above its lower edge: in 800 x 700 that is (400, 696), well
	// away from the banner at the top.
	QTest::mouseMove(window_, QPoint(window_->width() / 2, window_->height() - 4));
	QTRY_VERIFY(!banner->isVisible());
}

// Opens the suggestions dialog as a user does, from the button on the settings page. Returns null
// when the page can't be made, the button doesn't show or the dialog isn't open within 5 s.
QObject *TestForwarding::openSuggestions()
{
	// The mode must be in the settings file before restartCore(), so that the new bridge starts
	// with it; the page is made last, over that bridge.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "managed");
	restartCore();
	if (!show("Window { width: 800; height: 760; visible: true\n"
		  "  SettingsPage { objectName: 'page'; anchors.fill: parent } }"))
		return nullptr;
	// A click lands only on what is in view, and the page may be longer than the window.
	// scrolledTo() passes null through, so one check afterwards covers a missing button as well.
	QQuickItem *button = scrolledTo(item("suggestButton"));
	if (!button || !button->isVisible())
		return nullptr;
	click(button);
	QObject *dialog = root_->findChild<QObject *>("suggestionsDialog");
	if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 5000))
		return nullptr;
	return dialog;
}

// emptied is true for the sent row alone: after a failure the title stays, so that the user can
// try again without typing it anew. "unreachable" has no sentence of its own and shows as a word
// in brackets.
void TestForwarding::suggestionResults_data()
{
	QTest::addColumn<QJsonObject>("result");
	QTest::addColumn<QString>("line");
	QTest::addColumn<bool>("emptied");

	QTest::newRow("sent") << QJsonObject{{"ok", true}, {"ref", "S-12"}}
			      << "Thank you! Suggestion S-12 was sent." << true;
	QTest::newRow("rate limited") << QJsonObject{{"ok", false}, {"error", "rate_limited"}}
				      << "You sent many suggestions today: try again tomorrow." << false;
	QTest::newRow("not active") << QJsonObject{{"ok", false}, {"error", "not_active"}}
				    << "Suggestions need a phone activated with Sulvan." << false;
	QTest::newRow("unreachable") << QJsonObject{{"ok", false}, {"error", "unreachable"}}
				     << "The suggestion couldn't be sent (unreachable)." << false;
}

void TestForwarding::suggestionResults()
{
	QFETCH(QJsonObject, result);
	QFETCH(QString, line);
	QFETCH(bool, emptied);
	QObject *dialog = openSuggestions();
	QVERIFY(dialog);
	QCOMPARE(countOf("feedback.list"), 1);
	QQuickItem *send = item("sendButton");
	item("titleField")->forceActiveFocus();
	// Blanks alone don't count as a title. The next keys are added to them, and Send becomes
	// enabled.
	type("   ");
	QVERIFY(!send->isEnabled());
	type("Dark keypad");
	QVERIFY(send->isEnabled());
	click(item("optChange"));
	click(send);
	QCOMPARE(send->property("text").toString(), QString("Sending…"));
	QCOMPARE(CoreDouble::lastCommand("feedback.send").value("kind").toString(), QString("change"));
	// Two messages, as with a forward: the answer to the command, then feedback.sent with the
	// outcome. The reference and the error word come in the second, which the line shown is built
	// from.
	CoreDouble::answer("feedback.send", {{"ok", result.value("ok").toBool()}});
	deliver("feedback.sent", result);
	QCOMPARE(textOf("result"), line);
	QCOMPARE(item("titleField")->property("text").toString().isEmpty(), emptied);
	QCOMPARE(send->property("text").toString(), QString("Send"));
}

void TestForwarding::suggestionCards()
{
	QObject *dialog = openSuggestions();
	QVERIFY(dialog);
	QVERIFY(!item("mine")->isVisible());
	// The second item tests what the dialog does with gaps: an unknown status is shown as it came,
	// a missing kind reads "New feature", and a missing reply hides that part of the card.
	deliver("feedback.list", {{"ok", true}, {"items", QJsonArray{
		QJsonObject{{"title", "Dark keypad"}, {"status", "planned"}, {"kind", "change"},
			    {"ref", "S-1"}, {"created_at", 1767225600}, {"reply", "Next month."}},
		QJsonObject{{"title", "Bigger text"}, {"status", "archived"}, {"ref", "S-2"},
			    {"created_at", 1767225600}}}}});
	QTRY_VERIFY(item("mine")->isVisible());
	QStringList statuses, details, replies;
	// shownItems() goes depth first in child order and skips hidden cards, so the three lists can
	// be compared with the order of the items delivered.
	for (QQuickItem *card : shownItems(dialog->property("contentItem").value<QQuickItem *>(), "suggestionCard")) {
		statuses << textOf("cardStatus", card);
		// Sections 0 to 1 keep the first two parts, "Change  ·  S-1"; whatever follows the second
		// separator is left out of the comparison.
		details << textOf("cardDetails", card).section("  ·  ", 0, 1);
		replies << (itemUnder(card, "cardReply")->isVisible() ? textOf("cardReply", card) : "");
	}
	QCOMPARE(statuses, (QStringList{"Planned", "archived"}));
	QCOMPARE(details, (QStringList{"Change  ·  S-1", "New feature  ·  S-2"}));
	QCOMPARE(replies, (QStringList{"Sulvan: Next month.", ""}));
}

/* Both dialogs in the smallest main window, in French and dark: their
 * action inside the window, their texts translated and inside the dialog. SETTINGS_SHOTS, when set,
 * receives a picture of each. */
void TestForwarding::dialogsInFrenchAndDark()
{
	// Two lines, one of them without support, bring up the line choice and the note as well, so
	// the dialog has more to fit into the small window.
	addLine("l1");
	addLine("l2");
	forwardState("l1", "external", "5145551234", {{"supported", false}});
	forwardState("l2", "off");
	core_->setLanguageMode("fr");
	theme_->setMode("dark");
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "managed");
	/* The main window's palette, which the controls take their colours
	 * from. */
	if (!show("Window { width: 760; height: 560; visible: true; color: Theme.bg\n"
		  "  palette.windowText: Theme.text; palette.buttonText: Theme.buttonText\n"
		  "  palette.button: Theme.buttonBg; palette.base: Theme.inputBg\n"
		  "  palette.text: Theme.inputText; palette.placeholderText: Theme.inputPlaceholder\n"
		  "  palette.mid: Theme.divider; palette.light: Theme.surface\n"
		  "  palette.dark: Theme.textSecondary\n"
		  "  ForwardDialog { objectName: 'dlg' }\n"
		  "  SuggestionsDialog { objectName: 'sugg' } }"))
		QFAIL("no window");
	deliver("feedback.list", {{"ok", true}, {"items", QJsonArray{
		QJsonObject{{"title", "Clavier sombre"}, {"status", "planned"}, {"kind", "change"},
			    {"ref", "S-1"}, {"created_at", 1767225600}, {"reply", "Le mois prochain."}}}}});
	const QString shots = qEnvironmentVariable("SETTINGS_SHOTS");
	const struct {
		const char *name, *open, *title, *action;
	} dialogs[] = {{"dlg", "openNow", "Renvoi d’appels", "saveButton"},
		       {"sugg", "openNow", "Suggérer une amélioration", "sendButton"}};
	for (const auto &d : dialogs) {
		QObject *dialog = root_->findChild<QObject *>(d.name);
		// invokeMethod finds a method by its arguments as well as its name. The forward dialog's
		// openNow takes an account, the other's takes none, so one call can't serve both.
		if (QString(d.name) == "dlg")
			QMetaObject::invokeMethod(dialog, d.open, Q_ARG(QVariant, QString()));
		else
			QMetaObject::invokeMethod(dialog, d.open);
		QTRY_VERIFY(dialog->property("opened").toBool());
		QCOMPARE(dialog->property("title").toString(), QString::fromUtf8(d.title));
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		/* Its action drawn inside the window, never below its edge. */
		auto *action = dialog->findChild<QQuickItem *>(d.action);
		QVERIFY(action && action->isVisible());
		// The whole button in window coordinates, not just its corner. The extension field is held
		// against its top edge further down.
		const QRectF drawn = action->mapRectToScene(QRectF(0, 0, action->width(), action->height()));
		QVERIFY2(QRectF(0, 0, window_->width(), window_->height()).contains(drawn),
			 qPrintable(QString("%1 at %2").arg(d.action).arg(drawn.bottom())));
		/* The forward's other option chosen: its field, which the keys
		 * go to, is shown whole above the buttons. */
		if (QString(d.name) == "dlg") {
			click(dialog->findChild<QQuickItem *>("optInternal"));
			auto *field = dialog->findChild<QQuickItem *>("extension");
			QTRY_VERIFY(field->hasActiveFocus());
			const QRectF shown = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
			// y grows downwards, so a field that ends at or above the button's top isn't covered
			// by the buttons.
			QVERIFY2(shown.bottom() <= drawn.top(), qPrintable(QString::number(shown.bottom())));
		}
		auto *box = dialog->property("contentItem").value<QQuickItem *>();
		const QRectF inside = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
		// findChildren() returns items of many kinds, hence the filter for visible texts. A
		// translation that is too long shows as a right edge beyond the content's; 1 px of slack
		// allows for fractional widths.
		for (QQuickItem *text : box->findChildren<QQuickItem *>()) {
			if (!text->inherits("QQuickText") || !text->isVisible())
				continue;
			const QRectF r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
			QVERIFY2(r.right() <= inside.right() + 1, qPrintable(text->property("text").toString()));
		}
		// Inside QVERIFY, so a folder that can't be written to fails the test instead of leaving
		// pictures out silently.
		if (!shots.isEmpty())
			QVERIFY(window_->grabWindow().save(QStringLiteral("%1/%2.png").arg(shots, d.name)));
		QMetaObject::invokeMethod(dialog, "close");
		// The first dialog must be gone before the second opens, so that neither covers the other
		// or shows in its picture.
		QTRY_VERIFY(!dialog->property("visible").toBool());
	}
}

/* The main window: the banner in its banner column while a line is
 * forwarded, hidden with the setup screen; Change opens the window's one
 * dialog at that line. */
void TestForwarding::mainWindowHostsBannerAndDialog()
{
	QVERIFY(showMain());
	addLine("l1");
	QQuickItem *banner = item("forwardBanner");
	QVERIFY(!banner->isVisible());
	forwardState("l1", "internal", "204");
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("forwardText", banner), QString("Your calls are forwarded to extension 204."));
	if (const QString shots = qEnvironmentVariable("SETTINGS_SHOTS"); !shots.isEmpty())
		QVERIFY(window_->grabWindow().save(shots + "/main-banner.png"));
	click(itemUnder(banner, "forwardChange"));
	// Looked up from the root, as the dialog belongs to the window and not to the banner. Its
	// account and mode below show that Change handed the line over and that the line's state was
	// loaded.
	QObject *dialog = root_->findChild<QObject *>("forwardDialog");
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(dialog->property("account").toString(), QString("l1"));
	QCOMPARE(dialog->property("mode").toString(), QString("internal"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// makes for it has to be included after the class.
QTEST_MAIN(TestForwarding)
#include "tst_forwarding.moc"
