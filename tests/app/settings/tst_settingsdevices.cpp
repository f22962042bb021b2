// The settings page's language, appearance, audio and headset sections over
// the real bridge on the scripted core, with the headsets object over a
// device folder of the test's own: what they show for the devices and the
// locks, and what a choice asks.
#include "core_double.h"
#include "descriptors.h"
#include "file_access.h"
#include "headset_rig.h"
#include "quick_find.h"
#include "settings_page_test.h"

#include <QColor>
#include <QJsonArray>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Each test shows the settings page, feeds it through an answer or an event of the scripted core,
// or through a HeadsetRig, and reads the result from the items it finds by object name. A choice
// is checked from the other end, by the arguments of the command that went out. Device lists come
// only as the answer to audio.setup_devices, so a test asks for them before it calls
// CoreDouble::answer. The headset tests start the rig and set it as "Headsets" before showPage(),
// so that the page is made with that object in its context.
QJsonObject device(const QString &driver, const QString &name, const QString &description,
		   bool isDefault = false)
{
	return {{"driver", driver}, {"name", name}, {"description", description},
		{"default", isDefault}};
}

// A provisioned value that the user may see but not change: edit is false while hide is also
// false, so the row stays on the page with its control disabled.
QJsonObject lockedEntry(const QJsonValue &v)
{
	return {{"v", v}, {"lock", true}, {"edit", false}, {"hide", false}, {"src", "provisioned"}};
}

} // namespace

class TestSettingsDevices : public SettingsPageTest
{
	Q_OBJECT

private slots:
	void deviceRows();
	void deviceRowsWithoutLists();
	void deviceChosenWithTheKeys_data();
	void deviceChosenWithTheKeys();
	void languageAndThemeLocked();
	void languageOfTheSystem();
	void headsetRows();
	void headsetSectionHiddenWithoutHeadsets();
	void headsetThatNeedsAccess();

};

void TestSettingsDevices::deviceRows()
{
	QVERIFY(showPage());
	click(scrolledTo(find("refreshDevices")));
	/* Two devices of one name under two drivers; a default one whose
	 * description is its name. */
	const QJsonArray inputs{device("pulse", "mic", "Built-in Microphone", true),
				device("alsa", "usb-hs", "Headset"), device("pulse", "usb-hs", "")};
	const QJsonArray outputs{device("pulse", "spk", "spk", true)};
	// The chosen source is pulse's usb-hs, the third input. Matching by name alone would stop at
	// alsa's entry and show "Headset". The chosen player "gone" is in no list, so the speaker row
	// falls back to "System default".
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"inputs", inputs}, {"outputs", outputs},
						 {"selected", QJsonObject{
							  {"source", QJsonObject{{"driver", "pulse"}, {"name", "usb-hs"}}},
							  {"player", QJsonObject{{"driver", "pulse"}, {"name", "gone"}}}}}}}});
	QQuickItem *mic = find("micRow");
	// A label is the description, or the name where the description is empty, with " (default)"
	// added for the default device.
	QCOMPARE(mic->property("choices").toStringList(),
		 (QStringList{"Built-in Microphone (default)", "Headset", "usb-hs"}));
	QCOMPARE(mic->property("shown").toString(), QString("usb-hs"));
	QCOMPARE(find("speakerRow")->property("shown").toString(), QString("System default"));
	// The ring row offers the same outputs as the speaker row; nothing in the answer selects a
	// device for it, hence "System default".
	QCOMPARE(find("ringRow")->property("choices").toStringList(), QStringList{"spk (default)"});
	QCOMPARE(find("ringRow")->property("shown").toString(), QString("System default"));

	/* The probe reports what the rows show. */
	const QJsonObject report = probe(page_, "settings");
	QCOMPARE(report.value("mic").toString(), QString("usb-hs"));
	QCOMPARE(report.value("speakerChoices").toArray().size(), 1);
	// A key absent from a QJsonObject reads as undefined, for which isNull() is false, so these
	// two checks also prove that the report holds the keys.
	QVERIFY(report.value("suggest").isNull());
	QVERIFY(report.value("sync").isNull());
	QCOMPARE(report.value("syncText").toString(), QString());

	/* A choice goes to the core by driver and name. */
	for (QQuickItem *child : mic->childItems())
		if (child->inherits("QQuickComboBox")) {
			child->forceActiveFocus();
			// Up on the closed box steps from the third input to the second, which bears the same
			// name; only the driver, alsa, tells that the right one was sent.
			QTest::keyClick(window_, Qt::Key_Up);
		}
	const QJsonObject chosen = argsOf("audio.select");
	QCOMPARE(chosen.value("source").toObject().value("name").toString(), QString("usb-hs"));
	QCOMPARE(chosen.value("source").toObject().value("driver").toString(), QString("alsa"));
}

void TestSettingsDevices::deviceRowsWithoutLists()
{
	QVERIFY(showPage());
	for (const char *row : {"micRow", "speakerRow", "ringRow"}) {
		QCOMPARE(find(row)->property("choices").toStringList(), QStringList());
		QCOMPARE(find(row)->property("shown").toString(), QString("System default"));
	}
}

/* An entry of the Speaker's or the Microphone's open list taken with
 * Return goes to the core as a click on it does: the current one, the
 * next one reached with Down, with no device in use (none of the list
 * current) the first one reached with Down, and one taken as the lists
 * come again. With no device in use and no key moved, no entry is
 * highlighted: Return closes the list and chooses nothing. */
void TestSettingsDevices::deviceChosenWithTheKeys_data()
{
	QTest::addColumn<QString>("row");
	QTest::addColumn<QString>("kind");
	QTest::addColumn<QString>("inUse");
	QTest::addColumn<int>("downs");
	QTest::addColumn<QString>("chosen");
	QTest::addColumn<bool>("listedAgain");
	for (const auto &[row, kind] : {std::pair<const char *, const char *>{"speakerRow", "player"},
					{"micRow", "source"}}) {
		// The columns read: device in use, number of Down presses, device expected. With "a" in
		// use, one Down gives "b"; with "gone", nothing is highlighted, so one Down gives the
		// first entry, "a". An empty name expects no command at all.
		QTest::addRow("%s, the entry in use", row) << row << kind << "b" << 0 << "b" << false;
		QTest::addRow("%s, the next entry", row) << row << kind << "a" << 1 << "b" << false;
		QTest::addRow("%s, none in use", row) << row << kind << "gone" << 1 << "a" << false;
		QTest::addRow("%s, none in use, no key", row) << row << kind << "gone" << 0 << "" << false;
		QTest::addRow("%s, listed again", row) << row << kind << "a" << 1 << "b" << true;
	}
}

void TestSettingsDevices::deviceChosenWithTheKeys()
{
	QFETCH(QString, row);
	QFETCH(QString, kind);
	QFETCH(QString, inUse);
	QFETCH(int, downs);
	QFETCH(QString, chosen);
	QFETCH(bool, listedAgain);

	QVERIFY(showPage());
	click(scrolledTo(find("refreshDevices")));
	const QJsonArray list{device("pulse", "a", "Built-in", true), device("pulse", "b", "USBHeadset")};
	const QJsonObject use{{"driver", "pulse"}, {"name", inUse}};
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"inputs", list}, {"outputs", list},
						 {"selected", QJsonObject{{"source", use}, {"player", use}}}}}});
	QQuickItem *box = nullptr;
	// inherits() goes by the C++ base class, so it finds the box even when its QML type has a
	// generated class name.
	for (QQuickItem *child : scrolledTo(find(row))->childItems())
		if (child->inherits("QQuickComboBox"))
			box = child;
	QVERIFY(box);
	// Taken before the list opens, so that the comparison at the end also catches a command sent
	// by opening it or by moving through it.
	const int before = countOf("audio.select");
	box->forceActiveFocus(Qt::TabFocusReason);
	// This Return opens the list and the last one takes the entry. The wait between them keeps the
	// Down keys from reaching a box that is still closed, where they would change the choice
	// directly.
	QTest::keyClick(window_, Qt::Key_Return);
	QObject *popup = box->property("popup").value<QObject *>();
	QTRY_VERIFY(popup->property("opened").toBool());
	for (int i = 0; i < downs; i++)
		QTest::keyClick(window_, Qt::Key_Down);
	// The same lists arrive while the popup is open and "b" is highlighted but not yet taken; "a"
	// is still reported in use, so a highlight reset to it would fail the test.
	if (listedAgain) {
		core_->refreshAudioDevices();
		CoreDouble::answer("audio.setup_devices",
				   {{"ok", true},
				    {"data", QJsonObject{{"inputs", list}, {"outputs", list},
							 {"selected", QJsonObject{{"source", use}, {"player", use}}}}}});
	}
	// QML only logs a TypeError and carries on; from here on such a warning fails the test, so an
	// error while the entry is taken can't go unnoticed.
	QTest::failOnWarning(QRegularExpression("TypeError"));
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(!popup->property("visible").toBool());
	QCOMPARE(countOf("audio.select"), before + (chosen.isEmpty() ? 0 : 1));
	if (chosen.isEmpty())
		return;
	const QJsonObject sent = argsOf("audio.select").value(kind).toObject();
	QCOMPARE(sent.value("name").toString(), chosen);
	QCOMPARE(sent.value("driver").toString(), QString("pulse"));
}

void TestSettingsDevices::languageAndThemeLocked()
{
	QVERIFY(showPage());
	// French is chosen first so that the locked "en" has a user's choice to override.
	core_->setLanguageMode("fr");
	deliver("settings.changed", {{"settings", QJsonObject{{"ui.language", lockedEntry("en")},
							       {"ui.theme", lockedEntry("dark")}}}});
	QCOMPARE(core_->language(), QString("en"));
	QQuickItem *lang = find("langCombo");
	QVERIFY(!lang->isEnabled());
	QCOMPARE(lang->property("currentText").toString(), QString("English"));
	// Two parents up from the control is its row, where the lock label is looked for. The theme's
	// row, locked by the same kind of entry, is disabled but shows no label.
	QVERIFY(itemUnder(lang->parentItem()->parentItem(), "lockLabel")->isVisible());
	QQuickItem *theme = find("themeCombo");
	QVERIFY(!theme->isEnabled());
	QVERIFY(!itemUnder(theme->parentItem()->parentItem(), "lockLabel")->isVisible());
}

void TestSettingsDevices::languageOfTheSystem()
{
	QVERIFY(showPage());
	core_->setLanguageMode("system");
	/* The third item, in whichever language the computer speaks. */
	QCOMPARE(find("langCombo")->property("currentIndex").toInt(), 2);
	// Up moves from index 2 to index 1, English, which must also replace "system" as the stored
	// mode.
	find("langCombo")->forceActiveFocus();
	QTest::keyClick(window_, Qt::Key_Up);
	QCOMPARE(core_->languageMode(), QString("en"));
	QCOMPARE(find("langCombo")->property("currentText").toString(), QString("English"));
}

void TestSettingsDevices::headsetRows()
{
	HeadsetRig rig;
	QVERIFY(rig.plugRefusedWorkingAndBroken());
	{
		// Lives only while the rig starts, when the headsets are first opened; the page is shown
		// after it is gone.
		const NoPermissionOverride asUser;
		QVERIFY(rig.start());
	}
	setContext("Headsets", rig.headsets.get());
	QVERIFY(showPage());
	QQuickItem *section = find("headsetSection");
	QVERIFY(section->isVisible());
	QStringList texts;
	QStringList dots;
	// Texts and dots are gathered in the order of the rows, so the lists below check both the
	// order and that each state has its colour. Both sides go through QColor::name(), so the way a
	// colour is written in the theme doesn't matter.
	for (QQuickItem *text : shownItems(section, "headsetText")) {
		texts << text->property("text").toString();
		for (QQuickItem *sibling : text->parentItem()->childItems())
			if (sibling->inherits("QQuickRectangle"))
				dots << sibling->property("color").value<QColor>().name();
	}
	const QVariantMap tokens = theme_->property("tokens").toMap();
	QCOMPARE(texts, (QStringList{"Refused  ·  The system doesn't let the app read the buttons yet",
				     "Works  ·  Buttons ready", "c  ·  Unavailable"}));
	QCOMPARE(dots, (QStringList{QColor(tokens.value("warning").toString()).name(),
				    QColor(tokens.value("success").toString()).name(),
				    QColor(tokens.value("danger").toString()).name()}));
	/* One headset ready: no button to ask for access. */
	QVERIFY(!find("enableHeadsetButtons")->isVisible());

	QQuickItem *toggle = find("headsetButtonsSwitch");
	// The switch's starting state is read, not assumed: the test asks only that the page agrees
	// with the object and that a click inverts it.
	const bool enabled = rig.headsets->enabled();
	QCOMPARE(toggle->property("checked").toBool(), enabled);
	click(scrolledTo(find("headsetButtonsSwitch")));
	QCOMPARE(rig.headsets->enabled(), !enabled);
}

void TestSettingsDevices::headsetSectionHiddenWithoutHeadsets()
{
	HeadsetRig rig;
	QVERIFY(rig.start());
	setContext("Headsets", rig.headsets.get());
	QVERIFY(showPage());
	QVERIFY(!find("headsetSection")->isVisible());
	QVERIFY(!find("headsetButtonsSwitch")->isVisible());
}

void TestSettingsDevices::headsetThatNeedsAccess()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink(), "HID_NAME=Yealink UH36\n");
	// With mode 0 the node can't be opened by an ordinary user, which leads to the needs_access
	// state below. This is the only headset, so none is ready and the button to ask for access
	// shows, unlike in headsetRows().
	QVERIFY(::chmod(QFile::encodeName(hs.node()).constData(), 0) == 0);
	{
		const NoPermissionOverride asUser;
		QVERIFY(rig.start());
	}
	QCOMPARE(rig.headsets->state(), QString("needs_access"));
	setContext("Headsets", rig.headsets.get());
	QVERIFY(showPage());
	QQuickItem *button = find("enableHeadsetButtons");
	QVERIFY(button->isVisible());
	QVERIFY(button->isEnabled());
	QCOMPARE(textOf("headsetText", page_),
		 QString("Yealink UH36  ·  The system doesn't let the app read the buttons yet"));
	click(scrolledTo(button));
}

// The tests click and type in a window, so they need the GUI application that QTEST_MAIN creates.
QTEST_MAIN(TestSettingsDevices)
#include "tst_settingsdevices.moc"
