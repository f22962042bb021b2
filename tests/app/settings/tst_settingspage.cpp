// The settings page over the real bridge on the scripted core: its sections
// in order, rows that follow the core's settings with the administrator's
// locks and hidden flags, refused changes going back to the stored value,
// the lines' states, the do-not-disturb rules and the shortcut fields
// driven with real key presses.
#include "core_double.h"
#include "quick_find.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "settings_page_test.h"
#include "tab_walk.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <algorithm>

namespace {

/* A settings entry as the core reports it. */
QJsonObject entry(const QJsonValue &v, bool lock = false, bool edit = true, bool hide = false)
{
	// With the defaults an entry is unlocked, editable and shown, so a test spells out only the
	// flags it is about: entry(600) is a plain value, while entry(600, true, false) is locked and
	// not editable. The source is the same for all entries built here.
	return {{"v", v}, {"lock", lock}, {"edit", edit}, {"hide", hide}, {"src", "provisioned"}};
}

// Sends the entries just as they were built, flags included. It serves the tests where lock, edit
// or hide matter; the others hand bare values to coreSettings().
void settingsMap(const QJsonObject &entries)
{
	deliver("settings.changed", {{"settings", entries}});
}

} // namespace

// The tests share one pattern: put the page up, deliver what the core would report, act on a
// control, then compare the command that was sent and what the control shows. A slot whose name
// ends in _data supplies the rows that Qt Test feeds, one run each, to the slot of the same name.
class TestSettingsPage : public SettingsPageTest
{
	Q_OBJECT

private slots:
	void sectionsInOrder();
	void refusedChangeShowsTheStoredValue_data();
	void refusedChangeShowsTheStoredValue();
	void refusedByTheAdministratorLater();
	void lockedAndHiddenRows();
	void lineStates_data();
	void lineStates();
	void dndDays();
	void dndTimesAndRows();
	void shortcutField();
	void shortcutTurnOff();
	void managedRowsAndRecorderNote();
	void managedRowsReadAsShown();
	void frenchDarkAtTheSmallestWindow();
	void callRowsBeforeAnyReport();
	void keysStateMatchesTheKeysShown();
	void quotesOfEachLanguage();
	void memoRowsFollowTheAdministrator_data();
	void memoRowsFollowTheAdministrator();
	void keypadToneIsPreviewed();
	void recordedKeysReachTheWindowShortcuts();

private:
	/* The item of that name, the page scrolled so that it shows. */
	QQuickItem *reveal(const QString &name);
	/* A key press on the combo box of that name, as a user changes it
	 * with the keyboard. */
	void stepCombo(const QString &name, Qt::Key key = Qt::Key_Down);
};

QQuickItem *TestSettingsPage::reveal(const QString &name)
{
	// A click lands at a point of the window, so its target has to be scrolled into view first.
	// Tests that only read a property, or send keys to a focused item, use find() alone.
	return scrolledTo(find(name));
}

void TestSettingsPage::stepCombo(const QString &name, Qt::Key key)
{
	QQuickItem *box = find(name);
	// A failed check here returns from this helper only. The calling test runs on to its next
	// check, although the failure is already recorded.
	QVERIFY(box && box->isEnabled());
	// The key is sent to the window, which hands it to whichever item has the focus. With the list
	// closed, Down moves a combo box to its next item and counts as a choice by the user, so the
	// page sends the change to the core.
	box->forceActiveFocus();
	QTest::keyClick(window_, key);
}

void TestSettingsPage::sectionsInOrder()
{
	// The expected titles include the managed settings, call forwarding and the account, so the
	// page is shown in that mode and a line and both states are reported before the titles are
	// read.
	QVERIFY(showPageIn("managed"));
	addLine("l1");
	deliver("forward.state", {{"account", "l1"}, {"mode", "off"}, {"supported", true}});
	deliver("iam.state", {{"signed_in", false}});
	// A function rather than a list, because QTRY_COMPARE evaluates it again on each try until the
	// sections have settled. A section is recognised by being a rectangle with a "sectionTitle"
	// item under it; hidden ones are left out.
	const auto titles = [this] {
		QList<QQuickItem *> shown;
		for (QQuickItem *section : page_->findChildren<QQuickItem *>())
			if (section->inherits("QQuickRectangle") && itemUnder(section, "sectionTitle") &&
			    section->isVisible())
				shown << section;
		// findChildren() follows the object tree, which need not be the order on screen, so the
		// sections are sorted by height on the page. Since y is relative to the parent, this
		// relies on the sections sharing one.
		std::sort(shown.begin(), shown.end(),
			  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
		QStringList out;
		for (QQuickItem *section : shown)
			out << section->property("title").toString();
		return out;
	};
	/* No headset is found here: its section stays hidden. */
	QTRY_COMPARE(titles(), (QStringList{"Lines", "Call forwarding", "Sulvan account", "Language",
					    "Appearance", "Audio", "Calls", "Managed settings",
					    "Diagnostics", "Suggestions", "About"}));
}

void TestSettingsPage::refusedChangeShowsTheStoredValue_data()
{
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("notice");
	// Only the "locked" error has a sentence of its own. The second row stands for the remaining
	// errors, which get the general notice without the error's code in it.
	QTest::newRow("locked") << "locked" << "This setting is locked by your administrator.";
	QTest::newRow("other") << "bad_value" << "Setting refused.";
}

void TestSettingsPage::refusedChangeShowsTheStoredValue()
{
	QFETCH(QString, error);
	QFETCH(QString, notice);
	QVERIFY(showPage());
	coreSettings({{"calls.conference", "local"}});
	// Created once the first settings are in, so the list compared below holds nothing but the
	// notices of the refusal.
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QQuickItem *box = find("conferencePick");
	QCOMPARE(box->property("currentIndex").toInt(), 0);

	// Down goes from item 0, "local", to item 1, "server". The box shows the new choice at once,
	// before the core has replied.
	stepCombo("conferencePick");
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "calls.conference"}, {"value", "server"}}));
	QCOMPARE(box->property("currentIndex").toInt(), 1);
	// No new settings map follows this answer, so the return to item 0 has to come from the value
	// the page already knew. Without it the box would go on showing a choice that was never
	// stored.
	CoreDouble::answer("settings.set", {{"ok", false}, {"error", error}});
	QCOMPARE(noticesOf(notices), QStringList{notice});
	QCOMPARE(box->property("currentIndex").toInt(), 0);
	QCOMPARE(box->property("currentText").toString(), QString("Mixed on this computer"));

	/* Accepted: the core's new map shows the new value. */
	stepCombo("conferencePick");
	// An accepted change is confirmed by two messages: the answer, then the map with the new
	// value. The text is compared after both.
	CoreDouble::answer("settings.set", {{"ok", true}});
	coreSettings({{"calls.conference", "server"}});
	QCOMPARE(box->property("currentText").toString(), QString("On the server"));
}

void TestSettingsPage::refusedByTheAdministratorLater()
{
	QVERIFY(showPage());
	coreSettings({{"audio.auto_gain", true}});
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QQuickItem *toggle = find("autoGainSwitch");
	QVERIFY(toggle->property("checked").toBool());
	click(toggle);
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "audio.auto_gain"}, {"value", false}}));
	// Here the change is accepted first and refused afterwards, so the answer can't be taken as
	// final. The rejection only names the key; the map after it brings back the value true
	// together with the lock.
	CoreDouble::answer("settings.set", {{"ok", true}});
	deliver("settings.rejected", {{"key", "audio.auto_gain"}});
	settingsMap({{"audio.auto_gain", entry(true, true)}});
	// Comparing the whole list also shows that neither the positive answer nor the new map adds a
	// notice of its own.
	QCOMPARE(noticesOf(notices),
		 QStringList{"Setting refused by the administrator: audio.auto_gain"});
	QVERIFY(toggle->property("checked").toBool());
	QVERIFY(!toggle->isEnabled());
}

void TestSettingsPage::lockedAndHiddenRows()
{
	QVERIFY(showPage());
	/* A lock without the edit flag locks the plain rows; edit false locks
	 * the administrator's switches; a hidden entry takes their row away. */
	settingsMap({{"audio.noise_reduction", entry("loud", true, true)},
		     {"ui.exit_on_close", entry(true, false, false)},
		     {"ui.auto_start", entry(false, false, true, true)},
		     {"audio.end_tone", entry(true, false, true, true)},
		     {"audio.auto_gain", entry(1)}});
	// This entry is locked although its edit flag is true: for a plain row the lock is enough to
	// disable the chooser.
	QQuickItem *noise = find("noisePick");
	QVERIFY(!noise->isEnabled());
	/* A value that no item holds shows the first item. */
	QCOMPARE(noise->property("currentText").toString(),
		 QString("Automatic (stronger without a headset)"));
	// The label isn't looked for under the chooser itself but from two parents further up, so
	// moving the chooser to another depth in its row breaks this lookup.
	QVERIFY(itemUnder(noise->parentItem()->parentItem(), "lockLabel")->isVisible());

	// These two rows are found by their "key" property. Both must exist, even the hidden one, so
	// the count is checked first; otherwise a missing row would pass for a hidden one.
	QQuickItem *calls = find("callsSection");
	QList<QQuickItem *> exitRows;
	for (QQuickItem *row : calls->findChildren<QQuickItem *>())
		if (row->property("key").toString() == "ui.exit_on_close" ||
		    row->property("key").toString() == "ui.auto_start")
			exitRows << row;
	QCOMPARE(exitRows.size(), 2);
	for (QQuickItem *row : exitRows) {
		// The entry of "ui.exit_on_close" has lock false and edit false: the row stays visible,
		// shows its lock label and has its control disabled. "ui.auto_start" has the hide flag,
		// and its row must not show.
		const bool exit = row->property("key").toString() == "ui.exit_on_close";
		QCOMPARE(row->isVisible(), exit);
		if (exit) {
			QVERIFY(itemUnder(row, "lockLabel")->isVisible());
			QVERIFY(!row->property("control").value<QQuickItem *>()->isEnabled());
		}
	}
	/* Every switch row follows the hide flag, and is on only for the
	 * boolean true. */
	QVERIFY(!find("endToneSwitch")->isVisible());
	QVERIFY(find("autoGainSwitch")->isVisible());
	// The entry holds the number 1, which is not taken for true.
	QVERIFY(!find("autoGainSwitch")->property("checked").toBool());
}

// Each row gives a state, the reason reported with it and the status text expected at the end of
// the line's description. A line that is connecting and one that is disconnecting read the same.
void TestSettingsPage::lineStates_data()
{
	QTest::addColumn<QString>("state");
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("status");

	QTest::newRow("registered") << "registered" << "" << "Connected";
	QTest::newRow("registering") << "registering" << "" << "Connecting…";
	QTest::newRow("unregistering") << "unregistering" << "" << "Connecting…";
	// A reason that starts with a known code gets a plain explanation. The time-outs show two ways
	// to one text: the code 408 and the words "Operation timed out" both mean no answer from the
	// server.
	QTest::newRow("403") << "failed" << "403 Forbidden" << "Failed (wrong credentials)";
	QTest::newRow("408") << "failed" << "408 Request Timeout" << "Failed (no answer from the server)";
	QTest::newRow("timed out") << "failed" << "Operation timed out" << "Failed (no answer from the server)";
	QTest::newRow("refused") << "failed" << "Connection refused" << "Failed (server unreachable)";
	// A reason that isn't recognised is shown in full after "error:", so that nothing the server
	// said is lost.
	QTest::newRow("500") << "failed" << "500 Server Internal Error"
			     << "Failed (error: 500 Server Internal Error)";
	// A number further on in the reason isn't read as a status code: "Rejected 401" keeps its own
	// words instead of becoming a message about credentials.
	QTest::newRow("401 further on") << "failed" << "Rejected 401" << "Failed (error: Rejected 401)";
	QTest::newRow("no reason") << "failed" << "" << "Failed (unknown error)";
}

void TestSettingsPage::lineStates()
{
	QFETCH(QString, state);
	QFETCH(QString, reason);
	QFETCH(QString, status);
	QVERIFY(showPage());
	addLine("l1", state);
	// With no reason in the row, no second report is sent, so that case covers a failure whose
	// reason was never given rather than one given as empty text.
	if (!reason.isEmpty())
		lineState("l1", state, {{"reason", reason}});
	QQuickItem *text = find("lineText");
	QVERIFY(text);
	// The text starts with details of the line, so only its end is compared. Including the
	// separator makes the status the whole last part, not just the tail of a longer one.
	QVERIFY2(text->property("text").toString().endsWith("  ·  " + status),
		 qPrintable(text->property("text").toString()));
}

void TestSettingsPage::dndDays()
{
	QVERIFY(showPage());
	// The days are stored as one text with commas. Saturday isn't in it, so its button starts
	// unchecked, and the click sends the complete new list, not just the day that changed.
	coreSettings({{"dnd.mode", "schedule"}, {"dnd.days", "mon,tue,wed,thu,fri"}});
	QVERIFY(find("dndDay_sat")->isVisible());
	QVERIFY(!find("dndDay_sat")->property("checked").toBool());
	click(reveal("dndDay_sat"));
	QCOMPARE(argsOf("settings.set"),
		 (QJsonObject{{"key", "dnd.days"}, {"value", "mon,tue,wed,thu,fri,sat"}}));

	// The stored days are out of week order here. Taking Monday out of "fri,mon" must leave "fri"
	// alone, with no comma left behind.
	coreSettings({{"dnd.mode", "schedule"}, {"dnd.days", "fri,mon"}});
	click(reveal("dndDay_mon"));
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.days"}, {"value", "fri"}}));

	// The last remaining day can be switched off as well; the change is still sent.
	coreSettings({{"dnd.mode", "schedule"}, {"dnd.days", "fri"}});
	click(reveal("dndDay_fri"));
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.days"}, {"value", ""}}));
}

void TestSettingsPage::dndTimesAndRows()
{
	QVERIFY(showPage());
	/* Before any report: off, the explanation alone, nothing locked. */
	QCOMPARE(find("dndMode")->property("currentText").toString(), QString("Off"));
	QVERIFY(find("dndExplain")->isVisible());
	QVERIFY(!find("dndAllow")->isVisible());
	QVERIFY(!find("dndStart")->isVisible());

	// The count of "settings.set" below must start from nothing, or a command sent earlier would
	// be taken for one caused by showing the times.
	CoreDouble::clearCommands();
	coreSettings({{"dnd.mode", "schedule"}, {"dnd.start", "22:10"}, {"dnd.end", "07:00"},
		      {"dnd.repeat_s", "300"}, {"dnd.allow", "contacts"}});
	// The choosers offer set times only. 22:10 is not among them, so the start shows the first
	// item, midnight, while 07:00 is found and shown.
	QCOMPARE(find("dndStart")->property("currentText").toString(), QString("12:00 AM"));
	QCOMPARE(find("dndEnd")->property("currentText").toString(), QString("7:00 AM"));
	// The note goes by the stored times, not the shown ones: 22:10 to 07:00 passes midnight,
	// whereas the displayed 12:00 AM to 7:00 AM would not.
	QVERIFY(find("dndOvernight")->isVisible());
	QCOMPARE(find("dndAllow")->property("currentText").toString(), QString("All contacts"));
	// The pause arrives as the text "300", in seconds, and is shown in minutes: 300 / 60 = 5.
	QCOMPARE(find("dndRepeat")->property("currentText").toString(), QString("within 5 min"));
	/* Showing a time writes nothing: 22:10 stays in the store. */
	QCOMPARE(countOf("settings.set"), 0);
	/* The hours as each language writes a time of day. */
	core_->setLanguageMode("fr");
	QTRY_COMPARE(find("dndStart")->property("currentText").toString(), QString("0 h 00"));
	QCOMPARE(find("dndEnd")->property("currentText").toString(), QString("7 h 00"));
	core_->setLanguageMode("en");
	QTRY_COMPARE(find("dndEnd")->property("currentText").toString(), QString("7:00 AM"));
	CoreDouble::clearCommands();

	// The step starts from the item on show, midnight, and not from the stored 22:10, so one Down
	// gives 00:15. The value sent is in 24-hour form, whatever form the language displays.
	stepCombo("dndStart");
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.start"}, {"value", "00:15"}}));
	// 06:00 comes before 07:00 on the same day, so the note about the night goes away.
	coreSettings({{"dnd.mode", "schedule"}, {"dnd.start", "06:00"}, {"dnd.end", "07:00"}});
	QVERIFY(!find("dndOvernight")->isVisible());

	// When it is on all the time, the hours and days have no meaning and are hidden, but who may
	// still ring remains a choice. This map names neither exception, so the two steps below start
	// from the choosers' defaults.
	coreSettings({{"dnd.mode", "on"}});
	QVERIFY(find("dndAllow")->isVisible());
	QVERIFY(find("dndRepeat")->isVisible());
	QVERIFY(!find("dndStart")->isVisible());
	QVERIFY(!find("dndDay_mon")->isVisible());
	stepCombo("dndAllow");
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.allow"}, {"value", "favorites"}}));
	stepCombo("dndRepeat");
	// The pause is sent as a number of seconds, although the report above carried it as text: both
	// forms occur for this key.
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.repeat_s"}, {"value", 60}}));
}

void TestSettingsPage::shortcutField()
{
	QVERIFY(showPage());
	QQuickItem *answer = reveal("answerKeys");
	QQuickItem *keys = itemUnder(answer, "keysButton");
	QCOMPARE(keys->property("text").toString(), QString("Ctrl+Alt+A"));
	CoreDouble::clearCommands();

	click(keys);
	QCOMPARE(keys->property("text").toString(), QString("Press the keys…"));
	// None of these four presses makes a shortcut: Shift with a letter, a modifier alone, Ctrl
	// with Space, and Tab. The field has to go on waiting, and Tab must not move the focus away,
	// since losing the focus would end the recording.
	QTest::keyClick(window_, Qt::Key_A, Qt::ShiftModifier);
	QTest::keyClick(window_, Qt::Key_Control, Qt::ControlModifier);
	QTest::keyClick(window_, Qt::Key_Space, Qt::ControlModifier);
	QTest::keyClick(window_, Qt::Key_Tab);
	QCOMPARE(countOf("settings.set"), 0);
	QCOMPARE(keys->property("text").toString(), QString("Press the keys…"));
	QVERIFY(keys->hasActiveFocus());

	// The modifiers are flags joined without an order, so the order in the stored text, Ctrl, Alt,
	// Shift, Meta and then the key, is the field's own.
	QTest::keyClick(window_, Qt::Key_F5,
			Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
	QCOMPARE(argsOf("settings.set"),
		 (QJsonObject{{"key", "ui.answer_shortcut"}, {"value", "Ctrl+Alt+Shift+Meta+F5"}}));
	QVERIFY(!answer->property("recording").toBool());

	/* Escape ends the recording and stores nothing. */
	CoreDouble::clearCommands();
	click(keys);
	QTest::keyClick(window_, Qt::Key_Escape);
	QVERIFY(!answer->property("recording").toBool());
	// The F5 keys were sent above, but the core never reported them as stored, so the field shows
	// the keys it had before. What it displays is the stored value, not the last one recorded.
	QCOMPARE(keys->property("text").toString(), QString("Ctrl+Alt+A"));
	QCOMPARE(countOf("settings.set"), 0);

	/* Another control taking the focus ends it too. */
	click(keys);
	// The focus is moved directly, without a click, so what ends the recording is the loss of
	// focus itself.
	find("langCombo")->forceActiveFocus();
	QVERIFY(!answer->property("recording").toBool());
	QCOMPARE(countOf("settings.set"), 0);
}

void TestSettingsPage::shortcutTurnOff()
{
	// No setting has been reported yet, so the keys compared below are the page's own default for
	// declining.
	QVERIFY(showPage());
	QQuickItem *decline = reveal("declineKeys");
	QQuickItem *keys = itemUnder(decline, "keysButton");
	QQuickItem *off = itemUnder(decline, "turnOff");
	QCOMPARE(keys->property("text").toString(), QString("Ctrl+Alt+R"));
	click(off);
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "ui.decline_shortcut"}, {"value", ""}}));
	coreSettings({{"ui.decline_shortcut", ""}});
	QCOMPARE(keys->property("text").toString(), QString("None"));
	// With no keys set there is nothing to turn off, so the button goes.
	QVERIFY(!off->isVisible());

	// Keys are set again here, so the button that turns them off is hidden because of the lock and
	// not for want of keys.
	settingsMap({{"ui.decline_shortcut", entry("Ctrl+Alt+D", true)}});
	QVERIFY(!keys->isEnabled());
	QVERIFY(!off->isVisible());
	QVERIFY(itemUnder(decline, "lockLabel")->isVisible());
}

void TestSettingsPage::managedRowsAndRecorderNote()
{
	QVERIFY(showPageIn("managed"));
	QVERIFY(find("managedSection")->isVisible());
	// The row's item is there from the start and stays invisible until the core reports its key,
	// which is why find() can be used before the report.
	QVERIFY(!find("managed_sip.transport")->isVisible());
	// One entry for each case: not editable (shown with a lock), plain (shown without one), hidden
	// (no row), and the value false, which must read "false" rather than count as absent.
	settingsMap({{"sip.transport", entry("tls", false, false)},
		     {"sip.register_expires", entry(600)},
		     {"codecs.audio.opus", entry(true, false, true, true)},
		     {"codecs.audio.pcmu", entry(false)},
		     {"diag.call_recording_hours", entry(48)}});
	/* Each row names its key and shows the value as the core holds it,
	 * whatever the lines register over. */
	lineState("l1", "registered", {{"transport", "udp"}});
	QQuickItem *transport = find("managed_sip.transport");
	QVERIFY(transport->isVisible());
	QCOMPARE(textOf("managedName", transport), QString("sip.transport"));
	QCOMPARE(textOf("managedValue", transport), QString("tls"));
	/* Drawn whole, the key before its value. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *key = itemUnder(transport, "managedName");
	QVERIFY2(key->width() >= key->implicitWidth(), qPrintable(QString::number(key->width())));
	// Both edges are taken in window coordinates, because the two texts need not share a parent:
	// the key's right edge may touch the value's left edge but not pass it.
	QVERIFY(key->mapToScene({key->width(), 0}).x() <= itemUnder(transport, "managedValue")->mapToScene({0, 0}).x());
	QVERIFY(itemUnder(transport, "managedLock")->isVisible());
	QQuickItem *expires = find("managed_sip.register_expires");
	QCOMPARE(textOf("managedName", expires), QString("sip.register_expires"));
	QCOMPARE(textOf("managedValue", expires), QString("600"));
	QVERIFY(!itemUnder(expires, "managedLock")->isVisible());
	QCOMPARE(textOf("managedValue", find("managed_codecs.audio.pcmu")), QString("false"));
	QVERIFY(!find("managed_codecs.audio.opus")->isVisible());
	// The number of hours in the note comes from the reported setting, 48 in this map.
	QVERIFY(textOf("recorderNote", page_).contains("the last 48 hours"));

	settingsMap({{"diag.call_recording", entry("true")}});
	QVERIFY(!find("recorderNote")->isVisible());
}

/* A screen reader reads each managed row as it shows, in French: one text
 * of its key and its value, and its lock in words. */
void TestSettingsPage::managedRowsReadAsShown()
{
	QVERIFY(showPageIn("managed"));
	core_->setLanguageMode("fr");
	settingsMap({{"media.encryption", entry("srtp")},
		     {"sip.transport", entry("udp", false, false)},
		     {"codecs.audio.opus", entry(true)},
		     {"sip.register_expires", entry(600, true, false)}});
	lineState("l1", "registered", {{"transport", "udp"}});
	// The rows must be on the page before the reader starts and its objects are listed.
	QTRY_VERIFY(find("managed_sip.transport")->isVisible());
	screenReaderStarts();

	// Each accessible object of the section becomes one line, "role: name | description". The
	// whole list is compared, so an extra object, such as a lock read out as an item of its own,
	// would fail the test too.
	QStringList heard;
	for (QAccessibleInterface *o : shownObjects(window_))
		if (isUnder(qobject_cast<QQuickItem *>(o->object()), find("managedSection")))
			heard << roleName(o->role()) + ": " + o->text(QAccessible::Name) + " | " +
					 o->text(QAccessible::Description);
	const QString locked = QStringLiteral("Géré par votre administrateur");
	// QJsonObject keeps its keys sorted, so the order expected here is the page's own and not that
	// of the report. Both locked rows read the same, whether the entry is only not editable or has
	// the lock flag as well.
	QCOMPARE(heard, (QStringList{"Heading: Réglages gérés | ",
				     "StaticText: media.encryption, srtp | ",
				     "StaticText: sip.transport, udp | " + locked,
				     "StaticText: codecs.audio.opus, true | ",
				     "StaticText: sip.register_expires, 600 | " + locked}));
}

/* The page as wide as the smallest main window leaves it, in French and
 * dark, with every section filled: each text stays inside the page, and
 * the whole page changes language and colours at once. SETTINGS_SHOTS, when
 * set, receives a picture of each screenful. */
void TestSettingsPage::frenchDarkAtTheSmallestWindow()
{
	// The temporary QSettings object writes its file when it is destroyed at the end of this
	// statement. The mode has to be on disk before the core restarts and reads it.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "managed");
	restartCore();
	// The page stands alone in its window, so the width is what the main window leaves beside its
	// rail: 760 - 76 = 684.
	if (!show("Window { width: 684; height: 560; visible: true\n"
		  "  SettingsPage { objectName: 'page'; anchors.fill: parent } }"))
		QFAIL("no page");
	page_ = root_->findChild<QQuickItem *>("page");
	addLine("l1");
	addLine("l2", "failed");
	lineState("l2", "failed", {{"reason", "403 Forbidden"}});
	deliver("forward.state", {{"account", "l1"}, {"mode", "external"}, {"to", "5145551234"},
				  {"supported", true}});
	deliver("iam.state", {{"signed_in", false}});
	settingsMap({{"dnd.mode", entry("schedule")}, {"calls.memo_allowed", entry(true)},
		     {"sip.transport", entry("tls", false, false)}, {"ui.theme", entry("system")},
		     {"calls.conference", entry("server")}});
	// The page has to be up in English first: the point is a change of language on a living page,
	// not a page created in French.
	QVERIFY(visibleTexts(page_).contains("Settings"));
	theme_->setMode("dark");

	core_->setLanguageMode("fr");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	/* The choosers keep their items through the new language. */
	QCOMPARE(find("themeCombo")->property("currentText").toString(), QString("Sombre"));
	QCOMPARE(find("conferencePick")->property("currentText").toString(), QString("Sur le serveur"));
	QCOMPARE(find("langCombo")->property("currentText").toString(), QString("Français"));
	const QStringList texts = visibleTexts(page_);
	for (const char *french : {"Réglages", "Lignes", "Renvoi d’appels", "Ne pas déranger",
				   "Apparence", "Sombre", "Touche pour répondre", "À propos"})
		QVERIFY2(texts.contains(QString::fromUtf8(french)), french);
	QVERIFY(!texts.contains("Settings"));
	// Lightness runs from 0 to 255, so a value below 80 means that the background has really
	// turned dark.
	QCOMPARE(QColor(page_->property("color").value<QColor>()).lightness() < 80, true);

	QQuickItem *flick = nullptr;
	for (QQuickItem *child : page_->findChildren<QQuickItem *>())
		if (!flick && child->inherits("QQuickFlickable"))
			flick = child;
	QVERIFY(flick);
	const qreal contentHeight = flick->property("contentHeight").toReal();
	const QString shots = qEnvironmentVariable("SETTINGS_SHOTS");
	// Steps of 500 in a window 560 high. The position is set directly, so the last one is held to
	// the content's height less the visible height; otherwise the final picture would show empty
	// space below the page.
	for (qreal y = 0, n = 0; y < contentHeight; y += 500, ++n) {
		flick->setProperty("contentY", std::min(y, contentHeight - flick->height()));
		// Moving the content can change the layout, which is brought up to date before the next
		// frame is drawn. A picture taken earlier could show rows out of place.
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		if (!shots.isEmpty())
			QVERIFY(window_->grabWindow().save(QStringLiteral("%1/settings-%2.png").arg(shots).arg(n)));
	}
	/* Every shown text ends inside the page. */
	QList<QQuickItem *> all = page_->findChildren<QQuickItem *>();
	for (QQuickItem *text : all) {
		if (!text->inherits("QQuickText") || !text->isVisible() ||
		    text->property("text").toString().isEmpty())
			continue;
		const QPointF right = text->mapToItem(page_, QPointF(text->width(), 0));
		const bool fits = right.x() <= page_->width() + 0.5 &&
				  text->property("truncated").toBool() == false;
		QVERIFY2(fits || text->property("elide").toInt() != 0,
			 qPrintable(text->property("text").toString()));
	}
}

void TestSettingsPage::callRowsBeforeAnyReport()
{
	QVERIFY(showPage());
	// With no report at all each row falls back on a default of its own: these two switches are
	// on, while the two that need the administrator's permission stay hidden until it is given.
	QVERIFY(find("endToneSwitch")->property("checked").toBool());
	QVERIFY(find("memoAskSwitch")->property("checked").toBool());
	QVERIFY(!find("memoRecordSwitch")->isVisible());
	QVERIFY(!find("spamClipSwitch")->isVisible());
	QCOMPARE(find("keypadTonesPick")->property("currentText").toString(), QString("Soft"));
	QCOMPARE(find("conferencePick")->property("currentText").toString(),
		 QString("Mixed on this computer"));
	QCOMPARE(find("incomingPick")->property("currentText").toString(),
		 QString("Window in the middle"));
	QCOMPARE(find("incomingPick")->property("count").toInt(), 3);
	QVERIFY(!find("placementNote")->isVisible());
	QCOMPARE(textOf("keysButton", find("declineKeys")), QString("Ctrl+Alt+R"));
}

/* The keys shown and the line under them agree: keys set work while the
 * program is in front, where the desktop gave no keys for every
 * application (or before it was asked); "no keys" once both are off. */
void TestSettingsPage::keysStateMatchesTheKeysShown()
{
	QVERIFY(showPage());
	const QString inFront = QStringLiteral(
		"They work while Sulvan Ilo is in front: the system didn't allow keys for every application.");
	QCOMPARE(textOf("keysButton", find("answerKeys")), QString("Ctrl+Alt+A"));
	QCOMPARE(textOf("keysState", page_), inFront);
	// This map says nothing of the decline keys, which therefore keep their default. One shortcut
	// still works, so the line under the fields doesn't change.
	coreSettings({{"ui.answer_shortcut", ""}});
	QCOMPARE(textOf("keysState", page_), inFront);
	// Only now are both switched off by name, and the line says so.
	coreSettings({{"ui.answer_shortcut", ""}, {"ui.decline_shortcut", ""}});
	QCOMPARE(textOf("keysButton", find("answerKeys")), QString("None"));
	QCOMPARE(textOf("keysState", page_), QString("No keys: answer with the mouse."));
}

/* The memo question's title quotes the question between « and », with
 * plain spaces in English; the French page with its no-break spaces. */
void TestSettingsPage::quotesOfEachLanguage()
{
	QVERIFY(showPage());
	// The texts are joined into one so that the sentence is found wherever it stands. The
	// comparison is exact: a no-break space in the English title would make it fail.
	const QString english = visibleTexts(page_).join('\n');
	QVERIFY2(english.contains(QString::fromUtf8(
			 "Ask « Who was this? » after a call with a number not in your contacts")),
		 qPrintable(english));
	core_->setLanguageMode("fr");
	// The no-break spaces are written as escapes because they look like plain ones in an editor
	// and would be easily lost.
	QVERIFY(visibleTexts(page_).join('\n').contains(QString::fromUtf8("Demander «\u00a0C’était qui?\u00a0»")));
}

void TestSettingsPage::memoRowsFollowTheAdministrator_data()
{
	QTest::addColumn<QJsonValue>("allowed");
	QTest::addColumn<bool>("shown");
	// The column holds a JSON value rather than a bool, so that the text "true" can be told apart
	// from the boolean. Only the boolean gives permission.
	QTest::newRow("true") << QJsonValue(true) << true;
	QTest::newRow("false") << QJsonValue(false) << false;
	QTest::newRow("the text true") << QJsonValue("true") << false;
}

void TestSettingsPage::memoRowsFollowTheAdministrator()
{
	QFETCH(QJsonValue, allowed);
	QFETCH(bool, shown);
	QVERIFY(showPage());
	// The second setting is the text "true" in every run, so the recording switch has to be off
	// even where its row is shown.
	coreSettings({{"calls.memo_allowed", allowed}, {"calls.memo_record", "true"}});
	QCOMPARE(find("memoRecordSwitch")->isVisible(), shown);
	QCOMPARE(find("spamClipSwitch")->isVisible(), shown);
	// Asking about the call doesn't depend on the permission, so this row stays in all three runs.
	QVERIFY(find("memoAskSwitch")->isVisible());
	/* A text "true" is not the boolean: the switch shows off. */
	QVERIFY(!find("memoRecordSwitch")->property("checked").toBool());
}

void TestSettingsPage::keypadToneIsPreviewed()
{
	QVERIFY(showPage());
	CoreDouble::clearCommands();
	stepCombo("keypadTonesPick");
	// The names are compared in order: the choice is stored first, then the tone is played. One
	// step down from the default, "Soft", gives "medium", and the sample uses that new level
	// although the core hasn't confirmed it yet.
	QCOMPARE(CoreDouble::commandNames(), (QStringList{"settings.set", "audio.key_tone"}));
	QCOMPARE(argsOf("audio.key_tone"), (QJsonObject{{"key", "5"}, {"level", "medium"}}));
	/* Off is stored and plays nothing. */
	CoreDouble::clearCommands();
	// Home goes to the first item, which is "off".
	stepCombo("keypadTonesPick", Qt::Key_Home);
	QCOMPARE(CoreDouble::commandNames(), QStringList{"settings.set"});
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "ui.keypad_tones"}, {"value", "off"}}));
}

/* In the main window: the decline keys recorded in the answer field reach
 * the field, not the window's decline shortcut, and are stored; the
 * window's answer shortcut takes the stored keys. */
void TestSettingsPage::recordedKeysReachTheWindowShortcuts()
{
	QVERIFY(showMain());
	// Functions written in QML take and return QVariant when their parameters have no type, so the
	// arguments are wrapped. The call returns false if the name or the arguments don't match,
	// hence the checks.
	QVERIFY(QMetaObject::invokeMethod(root_.get(), "openPage", Q_ARG(QVariant, QString("settings"))));
	QVariant shown;
	QVERIFY(QMetaObject::invokeMethod(root_.get(), "pageItem", Q_RETURN_ARG(QVariant, shown),
					  Q_ARG(QVariant, QString("settings"))));
	page_ = shown.value<QQuickItem *>();
	QVERIFY(page_);
	QTRY_VERIFY(page_->isVisible());
	/* Scrolled to once the page is laid out, or the rows move after. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *keys = itemUnder(reveal("answerKeys"), "keysButton");
	CoreDouble::clearCommands();
	click(keys);
	// The keys below go to the focused item. Without this check a field that missed its click
	// would show up only as a wrong command later on.
	QVERIFY(keys->hasActiveFocus());
	// Ctrl+Alt+R is the default for declining, so the window has a claim on these keys too. A
	// single "settings.set" in the list shows that the field took them and nothing else acted.
	QTest::keyClick(window_, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
	QCOMPARE(CoreDouble::commandNames(), QStringList{"settings.set"});
	QCOMPARE(argsOf("settings.set"),
		 (QJsonObject{{"key", "ui.answer_shortcut"}, {"value", "Ctrl+Alt+R"}}));

	coreSettings({{"ui.answer_shortcut", "Ctrl+Alt+K"}});
	// A QML shortcut is not a visual item, so it is looked up as a plain object from the window's
	// root.
	QObject *answer = root_->findChild<QObject *>("answerShortcut");
	// Compared as key sequences, not as text, so the way the keys are written doesn't matter here.
	// The field's own text is checked separately.
	QCOMPARE(answer->property("sequence").value<QKeySequence>(), QKeySequence("Ctrl+Alt+K"));
	QCOMPARE(keys->property("text").toString(), QString("Ctrl+Alt+K"));
}

// Creates the application and runs the private slots in the order they are declared. The class is
// defined in a .cpp file, so the generated moc code has to be included after it for the slots to
// be found.
QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
