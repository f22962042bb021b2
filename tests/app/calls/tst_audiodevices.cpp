// Audio devices in the bridge against the scripted core: the lists as the
// core reported them, the choices remembered in the settings file and put
// back once, a headset plugged in (offered, used or ignored) and pulled
// out (back to the device of before), and the keypad tones and ringing.
#include "bridge_test.h"
#include "core_double.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The description is the name in capitals, so a notice that shows "SPK" proves that the
// description was used and not the name "spk".
QJsonObject device(const QString &name, bool isDefault = false)
{
	return {{"driver", "pulse"}, {"name", name}, {"description", name.toUpper()},
		{"default", isDefault}};
}

/* A reply to "audio.setup_devices": the built-in card in use, and the
 * headset "hs" when plugged. */
QJsonObject devices(bool headset, const QJsonObject &selected = {})
{
	// The headset's entries are appended after the built-in ones and are not the default, so index
	// 1 of either list is the headset and index 0 is the default.
	QJsonArray in{device("mic", true)}, out{device("spk", true)};
	if (headset) {
		in.append(device("hs-in"));
		out.append(device("hs-out"));
	}
	// A selection given replaces the whole object: a kind it leaves out is missing from the reply
	// and isn't filled from the built-in card. The empty name of the alert stands for the system's
	// default device.
	const QJsonObject chosen =
		selected.isEmpty()
			? QJsonObject{{"source", QJsonObject{{"driver", "pulse"}, {"name", "mic"}}},
				      {"player", QJsonObject{{"driver", "pulse"}, {"name", "spk"}}},
				      {"alert", QJsonObject{{"driver", ""}, {"name", ""}}}}
			: selected;
	return {{"ok", true},
		{"data", QJsonObject{{"backend", "pulse"}, {"inputs", in},
				     {"outputs", out}, {"selected", chosen}}}};
}

/* A reply to "audio.setup_devices" with these lists (the first of each
 * the system's default unless told otherwise) and selections. */
QJsonObject listed(const QJsonArray &in, const QJsonArray &out, const QJsonObject &selected)
{
	// The selection is sent exactly as given, even when it still names a device that is no longer
	// in the lists, which is what the pull-out tests need.
	return {{"ok", true},
		{"data", QJsonObject{{"backend", "pulse"}, {"inputs", in},
				     {"outputs", out}, {"selected", selected}}}};
}

// extra can replace a field, such as the bus, but can't take one away; a test that needs a headset
// without an input removes the key from the result.
QJsonObject plugged(const QString &action, const QJsonObject &extra = {})
{
	QJsonObject ev{{"ev", "audio.device"}, {"action", action}, {"device", "usb-hs"},
		       {"description", "Foo Headset"}, {"bus", "usb"}, {"headset", true},
		       {"input", "hs-in"}, {"output", "hs-out"}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		ev.insert(it.key(), it.value());
	return ev;
}

// The shape in which a choice is kept in the settings file, so it can be compared directly with
// pref().toMap(). An empty name stands for the system's default device.
QVariantMap remembered(const QString &driver, const QString &name)
{
	return {{"driver", driver}, {"name", name}};
}

/* The devices of every "audio.select" sent, as "kind=name". */
QStringList selections()
{
	// Covers the commands since the last clearCommands(). One command that names several kinds
	// gives one entry for each, in the fixed order source, player, alert, so tests can compare
	// whole lists. The system's default device has an empty name and shows as "player=".
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands()) {
		if (c.value("cmd").toString() != "audio.select")
			continue;
		for (const char *kind : {"source", "player", "alert"})
			if (c.contains(kind))
				out << QString("%1=%2").arg(kind,
							    c.value(kind).toObject().value("name").toString());
	}
	return out;
}

/* Answers every "audio.select" sent so far: "not_found" for one that
 * names gone (the device went before the core read it), ok otherwise. */
void answerSelects(const QString &gone)
{
	for (const QJsonObject &c : CoreDouble::commands()) {
		if (c.value("cmd").toString() != "audio.select")
			continue;
		// One kind that names gone is enough to refuse the whole command. An empty gone refuses
		// nothing only as long as no command selects the default device, whose name is empty too.
		bool found = true;
		for (const char *kind : {"source", "player", "alert"})
			found &= !c.contains(kind) || c.value(kind).toObject().value("name").toString() != gone;
		// The id is copied from the command, so each selection gets its own answer even when
		// several are waiting.
		CoreDouble::emitEvent(found ? QJsonObject{{"ev", "result"}, {"id", c.value("id")}, {"ok", true}}
					    : QJsonObject{{"ev", "result"},
							  {"id", c.value("id")},
							  {"ok", false},
							  {"error", "not_found"}});
	}
	// Gives work queued by the answers a turn before the caller compares anything.
	QCoreApplication::processEvents();
}

} // namespace

// Tests play the core's side by hand: they call the bridge or deliver an event, answer the command
// it sent, then compare. A reply comes only when the test gives it, so what holds between question
// and answer can be checked as well. The fixture makes a new bridge_ for each test and each data
// row.
class TestAudioDevices : public BridgeTest
{
	Q_OBJECT

private slots:
	void listsAreTheCoresLists();
	void choicesArePutBackOnce_data();
	void choicesArePutBackOnce();
	void choiceStoredUnderTheSystemsNameIsPutBack();
	void acceptedChoiceIsRemembered();
	void refusedChoiceIsTold();
	void refusalInFrench();
	void pluggedHeadset_data();
	void pluggedHeadset();
	void usedHeadsetKeepsTheDeviceOfBefore();
	void alreadySelectedInputKeepsItsBefore();
	void pulledOut_data();
	void pulledOut();
	void pulledOutInFrench();
	void oneDirectionGoesFirst_data();
	void oneDirectionGoesFirst();
	void eachDirectionToldOfItsOwnDevice();
	void ringChoiceRemembersTheRingOfBefore();
	void ringReturnsToTheDeviceChosen();
	void skipWithdrawsTheOffer();
	void forgetClearsEveryDecision();
	void keyTone_data();
	void keyTone();
	void ringtoneSwitch();
	void ringOnTheDefaultIsTold();
	void microphoneOnTheDefaultIsTold_data();
	void microphoneOnTheDefaultIsTold();
};

void TestAudioDevices::listsAreTheCoresLists()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::audioDevicesChanged);
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(true));
	const QVariantMap lists = bridge_->audioDevices();
	// The keys of a QVariantMap come sorted, hence the alphabetical order. The core's "inputs" are
	// offered as "sources" and its "outputs" as "players".
	QCOMPARE(lists.keys(), (QStringList{"players", "selected", "sources"}));
	QCOMPARE(lists.value("sources").toList().size(), 2);
	QCOMPARE(lists.value("players").toList().at(1).toMap().value("name").toString(),
		 QString("hs-out"));
	QCOMPARE(lists.value("selected").toMap().value("source").toMap().value("name").toString(),
		 QString("mic"));

	// A failed reply empties the lists but keeps the three keys, so readers of the map find the
	// same shape. The signal is sent for the failure too, which makes the count 2.
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", {{"ok", false}, {"error", "failed"}});
	QCOMPARE(bridge_->audioDevices().value("sources").toList().size(), 0);
	QCOMPARE(bridge_->audioDevices().keys().size(), 3);
	QCOMPARE(changed.count(), 2);
}

void TestAudioDevices::choicesArePutBackOnce_data()
{
	QTest::addColumn<bool>("firstHasHeadset");
	QTest::addColumn<QStringList>("putBack");
	// Three choices are stored: hs-in, gone and spk. The player "gone" is in neither list, so it
	// is never sent; hs-in is sent only when the first list holds the headset, and spk is there in
	// both rows.
	QTest::newRow("present at the start") << true << QStringList{"source=hs-in", "alert=spk"};
	QTest::newRow("absent at the start") << false << QStringList{"alert=spk"};
}

void TestAudioDevices::choicesArePutBackOnce()
{
	QFETCH(bool, firstHasHeadset);
	QFETCH(QStringList, putBack);

	bridge_->setPref("audio/source", remembered("pulse", "hs-in"));
	bridge_->setPref("audio/player", remembered("pulse", "gone"));
	// Stored without a driver, this choice still has to find the entry "spk", whose driver is
	// "pulse".
	bridge_->setPref("audio/alert", remembered("", "spk"));
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(firstHasHeadset));
	QCOMPARE(selections(), putBack);
	// An empty driver is left out of the command altogether; it isn't sent as an empty string.
	QVERIFY(!CoreDouble::lastCommand("audio.select").value("alert").toObject().contains("driver"));

	/* Later lists, the headset in them, put nothing back. */
	CoreDouble::clearCommands();
	// The first list uses up the putting back. In the row where hs-in was absent at first it is
	// listed now, and still it must not be chosen, or a late plug would switch devices unasked.
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(true));
	QCOMPARE(selections(), QStringList());
}

/* Earlier lists named sound-server devices by the server's own names:
 * such a choice finds its entry by "uid" and is taken under its name. */
void TestAudioDevices::choiceStoredUnderTheSystemsNameIsPutBack()
{
	bridge_->setPref("audio/source", remembered("coreaudio", "alsa_input.hs"));
	bridge_->refreshAudioDevices();
	QJsonObject reply = devices(false);
	// Qt's JSON objects are values, so data is a copy: the changed copy has to be inserted into
	// the reply again before it is sent.
	QJsonObject data = reply.value("data").toObject();
	QJsonObject hs = device("Headset");
	// Neither the stored driver "coreaudio" nor the stored name fits this entry; only the uid
	// equals the stored name. The command must then carry "Headset", the name in today's list.
	hs.insert("uid", "alsa_input.hs");
	data.insert("inputs", QJsonArray{device("mic", true), hs});
	reply.insert("data", data);
	CoreDouble::answer("audio.setup_devices", reply);
	QCOMPARE(selections(), QStringList{"source=Headset"});
}

void TestAudioDevices::acceptedChoiceIsRemembered()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::audioDevicesChanged);
	bridge_->selectAudio("player", "pulse", "hs-out");
	QCOMPARE(CoreDouble::lastCommand("audio.select").value("player").toObject(),
		 (QJsonObject{{"name", "hs-out"}, {"driver", "pulse"}}));
	// Nothing is stored while the core hasn't answered, so a choice that it refuses can't end up
	// in the settings.
	QVERIFY(!bridge_->pref("audio/player").isValid());
	CoreDouble::answer("audio.select", {{"ok", true}});
	QCOMPARE(bridge_->pref("audio/player").toMap(), remembered("pulse", "hs-out"));
	// An accepted choice asks for the lists once more, since the selection in them has changed.
	// The one audioDevicesChanged expected below comes with the answer to that.
	QCOMPARE(countOf("audio.setup_devices"), 1);
	CoreDouble::answer("audio.setup_devices", devices(true));
	QCOMPARE(changed.count(), 1);
	/* A refresh caused by a choice puts nothing back. */
	QCOMPARE(countOf("audio.select"), 1);
}

void TestAudioDevices::refusedChoiceIsTold()
{
	bridge_->setPref("audio/source", remembered("pulse", "mic"));
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->selectAudio("source", "", "hs-in");
	QCOMPARE(CoreDouble::lastCommand("audio.select").value("source").toObject(),
		 (QJsonObject{{"name", "hs-in"}}));
	CoreDouble::answer("audio.select", {{"ok", false}, {"error", "switch_failed"}});
	QCOMPARE(noticesOf(notice), QStringList{"Audio device unavailable."});
	// After a refusal the earlier choice stays remembered, and since nothing changed in the core
	// the lists aren't asked for again.
	QCOMPARE(bridge_->pref("audio/source").toMap(), remembered("pulse", "mic"));
	QCOMPARE(countOf("audio.setup_devices"), 0);
}

void TestAudioDevices::refusalInFrench()
{
	bridge_->setLanguageMode("fr");
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->selectAudio("player", "", "hs-out");
	// Another error code than in the English test, with the same notice: the user is told that the
	// device is unavailable, not why the core refused.
	CoreDouble::answer("audio.select", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(noticesOf(notice), QStringList{"Appareil audio indisponible."});
}

void TestAudioDevices::pluggedHeadset_data()
{
	QTest::addColumn<QString>("setting"); /* "audio.new_device", "" unset */
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("outcome"); /* "offer", "use" or "nothing" */

	// Both fields have to change to get a device that is passed over: the bluetooth row is offered
	// without being a headset, and the row with an empty bus is offered because it is one.
	const QJsonObject pciSpeaker{{"bus", "pci"}, {"headset", false}};
	QTest::newRow("ask by default") << "" << plugged("added") << "offer";
	// The rows fix an order of precedence. A decision in the event wins over the setting, in both
	// directions; without one the setting decides; with neither, the device is offered.
	QTest::newRow("remembered use beats setting ask")
		<< "ask" << plugged("added", {{"decision", "use"}}) << "use";
	QTest::newRow("remembered use beats setting ignore")
		<< "ignore" << plugged("added", {{"decision", "use"}}) << "use";
	QTest::newRow("remembered ignore beats setting use")
		<< "use" << plugged("added", {{"decision", "ignore"}}) << "nothing";
	QTest::newRow("setting ignore") << "ignore" << plugged("added") << "nothing";
	QTest::newRow("setting use") << "use" << plugged("added") << "use";
	QTest::newRow("bluetooth") << "" << plugged("added", {{"bus", "bluetooth"}, {"headset", false}})
				   << "offer";
	QTest::newRow("headset on no known bus") << "" << plugged("added", {{"bus", ""}}) << "offer";
	// The setting "use" applies only to devices that count as a headset at all, so a speaker on
	// the PCI bus is left alone.
	QTest::newRow("not a headset") << "use" << plugged("added", pciSpeaker) << "nothing";
}

void TestAudioDevices::pluggedHeadset()
{
	QFETCH(QString, setting);
	QFETCH(QJsonObject, event);
	QFETCH(QString, outcome);

	// The setting is delivered only when the row has one, so the rows with "" test what happens
	// when it was never set.
	if (!setting.isEmpty())
		coreSettings({{"audio.new_device", setting}});
	// Anything sent because of the settings is dropped, so the counts below start with the plug.
	CoreDouble::clearCommands();
	QSignalSpy offered(bridge_.get(), &CoreBridge::audioDeviceOffered);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(event);

	/* Every plug asks for the lists again; taking the device into use
	 * asks once more, and answers with the selections. */
	QCOMPARE(countOf("audio.setup_devices"), outcome == "use" ? 2 : 1);
	QCOMPARE(offered.count(), outcome == "offer" ? 1 : 0);
	if (outcome == "offer")
		QCOMPARE(offered.at(0).at(0).toMap().value("device").toString(), QString("usb-hs"));
	// Two requests are waiting when the device is taken into use, and one otherwise, so all are
	// answered alike.
	CoreDouble::answerAll("audio.setup_devices", devices(true));
	// Taking a headset into use moves the microphone and the speaker but not the ring device, so
	// no "alert=" is expected.
	const QStringList used{"source=hs-in", "player=hs-out"};
	QCOMPARE(selections(), outcome == "use" ? used : QStringList());
	QCOMPARE(noticesOf(notice), outcome == "use" ? QStringList{"Foo Headset is used for calls."}
						     : QStringList());
	// The user decided nothing here: the setting or an earlier decision did, so no decision is
	// sent to the core.
	QVERIFY(!CoreDouble::commandNames().contains("audio.device_decide"));
}

void TestAudioDevices::usedHeadsetKeepsTheDeviceOfBefore()
{
	QSignalSpy offered(bridge_.get(), &CoreBridge::audioDeviceOffered);
	CoreDouble::deliver(plugged("added"));
	CoreDouble::answer("audio.setup_devices", devices(true));
	QCOMPARE(offered.count(), 1);
	// The plug's own request for the lists is dropped, so the answers below meet what
	// useAudioDevice sends.
	CoreDouble::clearCommands();

	// The true asks for the decision to be remembered, which is why audio.device_decide is sent;
	// alreadySelectedInputKeepsItsBefore passes false and expects none.
	bridge_->useAudioDevice(offered.at(0).at(0).toMap(), true);
	QCOMPARE(CoreDouble::lastCommand("audio.device_decide").value("decision").toString(),
		 QString("use"));
	QCOMPARE(CoreDouble::lastCommand("audio.device_decide").value("device").toString(),
		 QString("usb-hs"));
	// Accepting ends the offer: the same signal comes a second time with an empty map, so a screen
	// that shows the offer can take it down.
	QCOMPARE(offered.count(), 2);
	QVERIFY(offered.at(1).at(0).toMap().isEmpty());
	CoreDouble::answer("audio.setup_devices", devices(true));
	// The devices of before are read from the selection in the lists, here mic and spk, and are
	// stored before the core has answered the selections. The new devices are stored only after it
	// has.
	QCOMPARE(bridge_->pref("audio/before_source").toMap(), remembered("pulse", "mic"));
	QCOMPARE(bridge_->pref("audio/before_player").toMap(), remembered("pulse", "spk"));
	CoreDouble::answerAll("audio.select", {{"ok", true}});
	QCOMPARE(bridge_->pref("audio/source").toMap(), remembered("pulse", "hs-in"));
	QCOMPARE(bridge_->pref("audio/player").toMap(), remembered("pulse", "hs-out"));
	QCOMPARE(countOf("audio.device_decide"), 1);
}

void TestAudioDevices::alreadySelectedInputKeepsItsBefore()
{
	// The headset's input is already selected in this test. Storing the current input as the one
	// of before would overwrite "older" with the headset itself, and pulling it out would leave
	// nothing useful to return to.
	bridge_->setPref("audio/before_source", remembered("pulse", "older"));
	bridge_->useAudioDevice(plugged("added").toVariantMap(), false);
	QVERIFY(!CoreDouble::commandNames().contains("audio.device_decide"));
	CoreDouble::answer("audio.setup_devices",
			   devices(true, {{"source", QJsonObject{{"driver", "pulse"}, {"name", "hs-in"}}},
					  {"player", QJsonObject{{"driver", "pulse"}, {"name", "spk"}}}}));
	QCOMPARE(bridge_->pref("audio/before_source").toMap(), remembered("pulse", "older"));
	// The directions are handled apart: the player does change, from spk to hs-out, so its device
	// of before is stored.
	QCOMPARE(bridge_->pref("audio/before_player").toMap(), remembered("pulse", "spk"));
	/* The input in use is remembered, not asked for again. */
	QCOMPARE(selections(), QStringList{"player=hs-out"});
	// No audio.select has been answered here. The input was in use already, so it is remembered
	// without waiting for the core.
	QCOMPARE(bridge_->pref("audio/source").toMap(), remembered("pulse", "hs-in"));
}

void TestAudioDevices::pulledOut_data()
{
	QTest::addColumn<QJsonObject>("selected");
	QTest::addColumn<bool>("headsetWasDefault");
	QTest::addColumn<QVariantMap>("beforePlayer");
	QTest::addColumn<QVariantMap>("beforeAlert");
	QTest::addColumn<QJsonArray>("outputsAfter");
	QTest::addColumn<int>("refusals"); /* the first choices the core refuses */
	QTest::addColumn<QStringList>("chosen");
	QTest::addColumn<QString>("told");

	// Selections by name alone, without a driver; an empty name is the system's default device.
	const auto pick = [](const QString &source, const QString &player, const QString &alert) {
		return QJsonObject{{"source", QJsonObject{{"name", source}}},
				   {"player", QJsonObject{{"name", player}}},
				   {"alert", QJsonObject{{"name", alert}}}};
	};
	const QJsonArray spkDock{device("spk", true), device("usb-dock")};
	const QJsonArray spk{device("spk", true)};
	const QString back = "Foo Headset unplugged: back to the previous device.";
	// usb-dock is remembered and still listed, so it is chosen and the notice speaks of the
	// previous device.
	QTest::newRow("player in use, a device before")
		<< pick("mic", "hs-out", "") << false << remembered("pulse", "usb-dock") << QVariantMap() << spkDock << 0
		<< QStringList{"player=usb-dock"} << back;
	// The same memory, but usb-dock is missing from the list of after. The choice falls to the
	// entry marked as default, and the notice names it by its description, because it isn't the
	// device of before.
	QTest::newRow("player in use, the device before gone too")
		<< pick("mic", "hs-out", "") << false << remembered("pulse", "usb-dock") << QVariantMap() << spk << 0
		<< QStringList{"player=spk"} << "Foo Headset unplugged: calls now use SPK.";
	// The device of before was the system's default. It is chosen by the name of the entry that is
	// the default now, "spk", and counts as going back.
	QTest::newRow("player in use, the system default before")
		<< pick("mic", "hs-out", "") << false << remembered("", "") << QVariantMap() << spk << 0
		<< QStringList{"player=spk"} << back;
	/* The server made the headset its default when it came: what is
	 * the default now counts, never the device that went. */
	QTest::newRow("the headset was the system's default")
		<< pick("mic", "hs-out", "") << true << remembered("", "") << QVariantMap() << spk << 0
		<< QStringList{"player=spk"} << back;
	// No entry is marked as default, so there is no name to choose: the empty name leaves the
	// device to the system. That is still what was used before, hence the same notice.
	QTest::newRow("no default after it")
		<< pick("mic", "hs-out", "") << true << remembered("", "") << QVariantMap()
		<< QJsonArray{device("spk")} << 0 << QStringList{"player="} << back;
	// Neither the device of before nor a marked default is there, so the empty name is chosen;
	// since usb-dock was expected, the notice says what calls use instead.
	QTest::newRow("the device before gone, no default")
		<< pick("mic", "hs-out", "") << false << remembered("pulse", "usb-dock") << QVariantMap()
		<< QJsonArray{device("spk")} << 0 << QStringList{"player="}
		<< "Foo Headset unplugged: calls now use the system's default device.";
	// Two steps: spk is refused, then the empty name is tried and accepted. The notice is told
	// once, after the second answer.
	QTest::newRow("the default refused: the system default")
		<< pick("mic", "hs-out", "") << true << remembered("", "") << QVariantMap() << spk << 1
		<< QStringList{"player=spk", "player="} << back;
	// After the empty name is refused too there is nothing left to try, so the user gets the
	// notice of a failed choice.
	QTest::newRow("everything refused")
		<< pick("mic", "hs-out", "") << true << remembered("", "") << QVariantMap() << spk << 2
		<< QStringList{"player=spk", "player="} << "Audio device unavailable.";
	// Two kinds fall back, yet one notice is expected. Nothing is remembered as the device of
	// before, and the marked defaults are taken.
	QTest::newRow("both in use")
		<< pick("hs-in", "hs-out", "") << false << QVariantMap() << QVariantMap() << spk << 0
		<< QStringList{"source=mic", "player=spk"} << back;
	/* The ring falls back as the call's devices do, and the notice says
	 * where calls ring. */
	QTest::newRow("only the alert device")
		<< pick("mic", "spk", "hs-out") << false << QVariantMap() << QVariantMap() << spk << 0
		<< QStringList{"alert=spk"} << "Foo Headset unplugged: calls now ring on SPK.";
	// The ring has its own memory of the device before: usb-dock is listed and taken. The notice
	// names it even so, unlike the one for the call's devices.
	QTest::newRow("only the alert device, the ring of before there")
		<< pick("mic", "spk", "hs-out") << false << QVariantMap() << remembered("pulse", "usb-dock")
		<< spkDock << 0 << QStringList{"alert=usb-dock"}
		<< "Foo Headset unplugged: calls now ring on USB-DOCK.";
	QTest::newRow("only the alert device, no default after it")
		<< pick("mic", "spk", "hs-out") << true << QVariantMap() << remembered("", "")
		<< QJsonArray{device("spk")} << 0 << QStringList{"alert="}
		<< "Foo Headset unplugged: calls now ring on the system's default device.";
	// One notice covers both kinds. The speaker is back on what it used before, and the ring's new
	// device is named after it.
	QTest::newRow("player and alert back")
		<< pick("mic", "hs-out", "hs-out") << false << remembered("", "") << remembered("", "")
		<< spk << 0 << QStringList{"player=spk", "alert=spk"}
		<< "Foo Headset unplugged: back to the previous device; calls ring on SPK.";
	// gone-dock is in no list, so both kinds end on the default spk, and the notice joins them
	// since the device is the same.
	QTest::newRow("player and alert on one device")
		<< pick("mic", "hs-out", "hs-out") << false << remembered("pulse", "gone-dock")
		<< remembered("pulse", "gone-dock") << spk << 0
		<< QStringList{"player=spk", "alert=spk"}
		<< "Foo Headset unplugged: calls now use and ring on SPK.";
	// The kinds fall back apart from each other: the player's gone-dock is missing, so it takes
	// spk, while the ring's usb-dock is listed. Two devices need both names in the notice.
	QTest::newRow("player and alert on two devices")
		<< pick("mic", "hs-out", "hs-out") << false << remembered("pulse", "gone-dock")
		<< remembered("pulse", "usb-dock") << spkDock << 0
		<< QStringList{"player=spk", "alert=usb-dock"}
		<< "Foo Headset unplugged: calls now use SPK and ring on USB-DOCK.";
	// The headset is pulled out while nothing uses it: no device is chosen and the user is told
	// nothing.
	QTest::newRow("not in use")
		<< pick("mic", "spk", "") << false << QVariantMap() << QVariantMap() << spk << 0 << QStringList()
		<< QString();
}

// Plays one removal: the lists with the headset, the event, the lists without it, then the
// refusals and the acceptances. At the end each kind must be remembered under the last name chosen
// for it: with {"player=spk", "player="} and one refusal that is the empty name. With two refusals
// nothing was accepted, so the memory isn't checked.
void TestAudioDevices::pulledOut()
{
	QFETCH(QJsonObject, selected);
	QFETCH(bool, headsetWasDefault);
	QFETCH(QVariantMap, beforePlayer);
	QFETCH(QVariantMap, beforeAlert);
	QFETCH(QJsonArray, outputsAfter);
	QFETCH(int, refusals);
	QFETCH(QStringList, chosen);
	QFETCH(QString, told);

	// An empty map means that the row has no device of before, so the setting stays unset. That
	// differs from remembered("", ""), which says that it was the system's default.
	if (!beforePlayer.isEmpty())
		bridge_->setPref("audio/before_player", beforePlayer);
	if (!beforeAlert.isEmpty())
		bridge_->setPref("audio/before_alert", beforeAlert);
	bridge_->refreshAudioDevices();
	// The flag moves the default mark from the built-in card to the headset in both lists, so each
	// list has exactly one default.
	CoreDouble::answer("audio.setup_devices",
			   listed({device("mic", !headsetWasDefault), device("hs-in", headsetWasDefault)},
				  {device("spk", !headsetWasDefault), device("hs-out", headsetWasDefault)},
				  selected));
	CoreDouble::clearCommands();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(plugged("removed"));
	/* Nothing is chosen from the lists of before. */
	QCOMPARE(selections(), QStringList());
	QCOMPARE(countOf("audio.setup_devices"), 1);
	// The selection in this reply is still the one of before, the headset included: no other
	// device has been chosen yet.
	CoreDouble::answer("audio.setup_devices",
			   listed({device("mic", true)}, outputsAfter, selected));
	for (int i = 0; i < refusals; i++)
		CoreDouble::answer("audio.select", {{"ok", false}, {"error", "not_found"}});
	/* Nothing is told before the core took the choice. */
	QCOMPARE(noticesOf(notice), refusals > 1 ? QStringList{told} : QStringList());
	// Accepts what the refusals left waiting. In the row with one refusal that is the second
	// choice, "player=".
	CoreDouble::answerAll("audio.select", {{"ok", true}});
	QCOMPARE(selections(), chosen);
	QCOMPARE(noticesOf(notice), told.isEmpty() ? QStringList() : QStringList{told});
	/* What each kind uses now is remembered. */
	if (refusals < 2)
		for (const QString &c : chosen)
			QCOMPARE(bridge_->pref("audio/" + c.section('=', 0, 0)).toMap().value("name").toString(),
				 chosen.filter(c.section('=', 0, 0) + "=").last().section('=', 1));
}

/* A headset whose microphone is a device of its own: both pulled out at
 * once, each notice names the device that went and the one its
 * direction uses now, and each kind falls back once. */
void TestAudioDevices::eachDirectionToldOfItsOwnDevice()
{
	// Unlike device(), takes the description apart from the name, so that the two notices can be
	// told from each other by the names in them.
	const auto entry = [](const QString &name, const QString &description, bool isDefault) {
		return QJsonObject{{"driver", "pulse"}, {"name", name}, {"description", description},
				   {"default", isDefault}};
	};
	// usb-dock is in no list of this test, so both directions fall to the marked defaults and the
	// notices must name them.
	bridge_->setPref("audio/before_source", remembered("pulse", "usb-dock"));
	bridge_->setPref("audio/before_player", remembered("pulse", "usb-dock"));
	const QJsonObject both{{"source", QJsonObject{{"name", "hs-in"}}},
			       {"player", QJsonObject{{"name", "hs-out"}}}};
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices",
			   listed({entry("mic", "Microphone", true), entry("hs-in", "USBHeadsetMic", false)},
				  {entry("spk", "Speakers", true), entry("hs-out", "USBHeadset", false)}, both));
	CoreDouble::clearCommands();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	// The shared part names no direction. The microphone's event adds only "input" and the
	// speaker's only "output", so each removal concerns one kind.
	const QJsonObject gone{{"ev", "audio.device"}, {"action", "removed"}, {"bus", "usb"},
			       {"headset", true}};
	QJsonObject mic = gone, speaker = gone;
	mic.insert("device", "usb-hs-mic");
	mic.insert("description", "USBHeadsetMic");
	mic.insert("input", "hs-in");
	speaker.insert("device", "usb-hs");
	speaker.insert("description", "USBHeadset");
	speaker.insert("output", "hs-out");
	// Both removals arrive before any list is answered. The second must neither replace the first
	// nor make its fallback happen twice.
	CoreDouble::deliver(mic);
	CoreDouble::deliver(speaker);
	CoreDouble::answerAll("audio.setup_devices",
			      listed({entry("mic", "Microphone", true)}, {entry("spk", "Speakers", true)}, both));
	answerSelects(QString());
	QCOMPARE(selections(), (QStringList{"source=mic", "player=spk"}));
	QCOMPARE(noticesOf(notice), (QStringList{"USBHeadsetMic unplugged: calls now use Microphone.",
						 "USBHeadset unplugged: calls now use Speakers."}));
}

/* The ring device chosen (in Settings, by the assistant) remembers the
 * one that rang until then; a choice refused remembers nothing. */
void TestAudioDevices::ringChoiceRemembersTheRingOfBefore()
{
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(true));
	// Until now the alert was the system's default, as devices() reports it, so that is what has
	// to be stored as the ring of before: an empty driver and name.
	bridge_->selectAudio("alert", "pulse", "hs-out");
	CoreDouble::answer("audio.select", {{"ok", true}});
	QCOMPARE(bridge_->pref("audio/before_alert").toMap(), remembered("", ""));
	QCOMPARE(bridge_->pref("audio/alert").toMap(), remembered("pulse", "hs-out"));

	const QJsonObject ringOnHeadset{{"source", QJsonObject{{"name", "mic"}}},
					{"player", QJsonObject{{"name", "spk"}}},
					{"alert", QJsonObject{{"driver", "pulse"}, {"name", "hs-out"}}}};
	// Answers the refresh that the accepted choice caused, now with the headset as ring device.
	// Without this reply the next choice would not know that the headset rang until then.
	CoreDouble::answerAll("audio.setup_devices", devices(true, ringOnHeadset));
	bridge_->selectAudio("alert", "pulse", "spk");
	CoreDouble::answer("audio.select", {{"ok", false}, {"error", "not_found"}});
	// Refused, so the ring device is still hs-out and the memory stays on the system's default.
	// The same choice, accepted below, moves it to hs-out.
	QCOMPARE(bridge_->pref("audio/before_alert").toMap(), remembered("", ""));
	bridge_->selectAudio("alert", "pulse", "spk");
	CoreDouble::answer("audio.select", {{"ok", true}});
	QCOMPARE(bridge_->pref("audio/before_alert").toMap(), remembered("pulse", "hs-out"));
}

/* The ring device the user chose is pulled out and plugged in again:
 * the ring falls back while it is away and returns to it, but not when
 * the user chose another ring device meanwhile. */
void TestAudioDevices::ringReturnsToTheDeviceChosen()
{
	const QJsonObject ringOn{{"source", QJsonObject{{"name", "mic"}}},
				 {"player", QJsonObject{{"name", "spk"}}},
				 {"alert", QJsonObject{{"driver", "pulse"}, {"name", "hs-out"}}}};
	// The lists as the core reports them after the fallback; only the alert differs from ringOn.
	QJsonObject ringFellBack = ringOn;
	ringFellBack.insert("alert", QJsonObject{{"driver", "pulse"}, {"name", "spk"}});
	// Both passes use the same bridge and start by reporting hs-out as the ring device again.
	for (const bool chosenMeanwhile : {false, true}) {
		bridge_->refreshAudioDevices();
		CoreDouble::answerAll("audio.setup_devices", devices(true, ringOn));
		CoreDouble::clearCommands();
		CoreDouble::deliver(plugged("removed"));
		CoreDouble::answerAll("audio.setup_devices", devices(false, ringOn));
		CoreDouble::answerAll("audio.select", {{"ok", true}});
		QCOMPARE(selections(), QStringList{"alert=spk"});
		// The accepted fallback asked for the lists, so they are answered with spk as the ring
		// device.
		CoreDouble::answerAll("audio.setup_devices", devices(false, ringFellBack));
		if (chosenMeanwhile) {
			// The user picks the very device that the ring fell back to. The selection is the same
			// in both passes, so only the fact of a choice can keep the ring from going back to
			// the headset.
			bridge_->selectAudio("alert", "pulse", "spk");
			CoreDouble::answerAll("audio.select", {{"ok", true}});
			CoreDouble::answerAll("audio.setup_devices", devices(false, ringFellBack));
		}

		CoreDouble::clearCommands();
		// With the decision "ignore" the headset is neither offered nor taken for calls, so a
		// selection seen below can only be the ring's return.
		CoreDouble::deliver(plugged("added", {{"decision", "ignore"}}));
		CoreDouble::answerAll("audio.setup_devices", devices(true, ringFellBack));
		CoreDouble::answerAll("audio.select", {{"ok", true}});
		QCOMPARE(selections(), chosenMeanwhile ? QStringList() : QStringList{"alert=hs-out"});
		// The setting must follow: the headset again after the return, or spk once the user chose
		// it.
		QCOMPARE(bridge_->pref("audio/alert").toMap().value("name").toString(),
			 chosenMeanwhile ? QString("spk") : QString("hs-out"));
	}
}

/* The headset's input goes a poll before its output: the device watch
 * tells of a changed device ("added", the output alone), then of its
 * removal. The microphone falls back at the first, the speaker at the
 * second; the output already in use is neither announced nor chosen
 * again: the core, asked, could answer only once the output had gone as
 * well, and a refusal told then ("Audio device unavailable.") isn't so. */
void TestAudioDevices::oneDirectionGoesFirst_data()
{
	QTest::addColumn<bool>("outputGoesMeanwhile");
	QTest::newRow("the output still there") << false;
	QTest::newRow("the output gone before the core answers") << true;
}

void TestAudioDevices::oneDirectionGoesFirst()
{
	QFETCH(bool, outputGoesMeanwhile);

	// With "use", a device told of as added is taken into use without asking. This is the setting
	// under which the changed headset could wrongly be chosen again.
	coreSettings({{"audio.new_device", "use"}});
	const QJsonObject both{{"source", QJsonObject{{"name", "hs-in"}}},
			       {"player", QJsonObject{{"name", "hs-out"}}}};
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(true, both));
	CoreDouble::clearCommands();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	const QString back = "Foo Headset unplugged: back to the previous device.";

	// The event still says "added" but has no input: this is how the loss of one direction shows.
	QJsonObject outputOnly = plugged("added");
	outputOnly.remove("input");
	CoreDouble::deliver(outputOnly);
	// The inputs no longer hold hs-in while the selection still names it, so the microphone has to
	// move. The output hs-out is listed and selected, so it has to stay.
	CoreDouble::answerAll("audio.setup_devices",
			      listed({device("mic", true)}, {device("spk", true), device("hs-out")}, both));
	// In the second row a selection that names hs-out would be refused and bring a notice. As the
	// bridge isn't to send one, both rows expect the same.
	answerSelects(outputGoesMeanwhile ? "hs-out" : QString());
	QCOMPARE(noticesOf(notice), QStringList{back});
	QCOMPARE(selections(), QStringList{"source=mic"});
	// The speaker in use is remembered although no selection was sent for it.
	QCOMPARE(bridge_->pref("audio/player").toMap().value("name").toString(), QString("hs-out"));

	CoreDouble::clearCommands();
	const QJsonObject player{{"source", QJsonObject{{"name", "mic"}}},
				 {"player", QJsonObject{{"name", "hs-out"}}}};
	// The refresh after the microphone's fallback now reports mic as the source, so the removal
	// that follows finds only the player on the headset.
	CoreDouble::answerAll("audio.setup_devices",
			      listed({device("mic", true)}, {device("spk", true), device("hs-out")}, player));
	CoreDouble::deliver(plugged("removed"));
	CoreDouble::answer("audio.setup_devices", listed({device("mic", true)}, {device("spk", true)}, player));
	answerSelects(QString());
	QCOMPARE(selections(), QStringList{"player=spk"});
	// The spy has run since before the first event: one notice for the microphone, one for the
	// speaker.
	QCOMPARE(noticesOf(notice), (QStringList{back, back}));
}

void TestAudioDevices::pulledOutInFrench()
{
	bridge_->setLanguageMode("fr");
	// usb-dock is never listed here, so the notices must name the new device and not speak of the
	// previous one.
	bridge_->setPref("audio/before_player", remembered("pulse", "usb-dock"));
	bridge_->refreshAudioDevices();
	const QJsonObject selected{{"player", QJsonObject{{"name", "hs-out"}}}};
	CoreDouble::answer("audio.setup_devices", devices(true, selected));
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(plugged("removed"));
	CoreDouble::answer("audio.setup_devices", listed({}, {device("spk", true)}, selected));
	CoreDouble::answer("audio.select", {{"ok", true}});
	// The same removal once more, as the selection still names hs-out. This time no entry is the
	// default, which brings out the second wording.
	CoreDouble::deliver(plugged("removed"));
	CoreDouble::answer("audio.setup_devices", listed({}, {device("spk")}, selected));
	CoreDouble::answer("audio.select", {{"ok", true}});
	QCOMPARE(noticesOf(notice),
		 (QStringList{"Foo Headset débranché\u00a0: les appels passent maintenant par SPK.",
			      "Foo Headset débranché\u00a0: les appels passent maintenant par "
			      "l’appareil par défaut du système."}));
}

void TestAudioDevices::skipWithdrawsTheOffer()
{
	QSignalSpy offered(bridge_.get(), &CoreBridge::audioDeviceOffered);
	CoreDouble::deliver(plugged("added"));
	// A second device takes the place of the first as the one that waits for an answer, so the
	// removal of "usb-hs" below sends no signal.
	CoreDouble::deliver(plugged("added", {{"device", "usb-other"}}));
	QCOMPARE(offered.count(), 2);
	/* Pulling out a device that no longer waits withdraws nothing. */
	CoreDouble::deliver(plugged("removed"));
	QCOMPARE(offered.count(), 2);

	// The true has the refusal remembered, as the decision "ignore".
	bridge_->skipAudioDevice(offered.at(1).at(0).toMap(), true);
	// Compared as a whole, so an extra field would fail. The id is taken from the command itself,
	// since its value isn't fixed here.
	QCOMPARE(CoreDouble::lastCommand("audio.device_decide"),
		 (QJsonObject{{"cmd", "audio.device_decide"},
			      {"id", CoreDouble::lastCommand("audio.device_decide").value("id")},
			      {"device", "usb-other"},
			      {"decision", "ignore"}}));
	QCOMPARE(offered.count(), 3);
	// The empty map takes the offer down, as it does when the offer is accepted.
	QVERIFY(offered.at(2).at(0).toMap().isEmpty());
	/* Declined: pulling it out later says nothing more. */
	CoreDouble::deliver(plugged("removed", {{"device", "usb-other"}}));
	QCOMPARE(offered.count(), 3);
}

void TestAudioDevices::forgetClearsEveryDecision()
{
	bridge_->setPref("audio/source", remembered("pulse", "hs-in"));
	// Forgetting takes two steps: the core is asked which devices it knows, then each of them gets
	// an empty decision. The device d2, listed without a decision, is cleared like d1.
	bridge_->forgetAudioDevices();
	CoreDouble::answer("audio.known",
			   {{"ok", true},
			    {"data", QJsonObject{{"devices", QJsonArray{QJsonObject{{"device", "d1"}, {"decision", "use"}},
									 QJsonObject{{"device", "d2"}}}}}}});
	QList<QJsonObject> decided;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "audio.device_decide")
			decided << c;
	QCOMPARE(decided.size(), 2);
	QCOMPARE(decided.at(0).value("device").toString(), QString("d1"));
	QCOMPARE(decided.at(1).value("device").toString(), QString("d2"));
	for (const QJsonObject &c : decided)
		QCOMPARE(c.value("decision").toString(), QString(""));
	// Only the decisions on plugged devices go; the microphone chosen in the settings stays.
	QCOMPARE(bridge_->pref("audio/source").toMap(), remembered("pulse", "hs-in"));

	CoreDouble::clearCommands();
	bridge_->forgetAudioDevices();
	CoreDouble::answer("audio.known", {{"ok", false}, {"error", "failed"}});
	// When the core can't list the known devices no decision is sent, so the question is the only
	// command.
	QCOMPARE(CoreDouble::commandNames(), QStringList{"audio.known"});
}

void TestAudioDevices::keyTone_data()
{
	QTest::addColumn<QString>("setting");
	QTest::addColumn<QString>("level");
	QTest::addColumn<QString>("sent"); /* "" nothing */
	// With neither a setting nor a level the tone is still played, at "soft"; silence has to be
	// chosen with "off".
	QTest::newRow("default") << "" << "" << "soft";
	QTest::newRow("setting off") << "off" << "" << "";
	QTest::newRow("setting medium") << "medium" << "" << "medium";
	// A level given by the caller wins even over "off".
	QTest::newRow("given level wins") << "off" << "loud" << "loud";
}

void TestAudioDevices::keyTone()
{
	QFETCH(QString, setting);
	QFETCH(QString, level);
	QFETCH(QString, sent);
	if (!setting.isEmpty())
		coreSettings({{"ui.keypad_tones", setting}});
	CoreDouble::clearCommands();
	bridge_->keyTone("5", level);
	// Silent means that no command is sent at all, not one with an empty level, so there is no
	// tone to look at after this.
	if (sent.isEmpty()) {
		QVERIFY(CoreDouble::commands().isEmpty());
		return;
	}
	const QJsonObject tone = CoreDouble::lastCommand("audio.key_tone");
	QCOMPARE(tone.value("key").toString(), QString("5"));
	QCOMPARE(tone.value("level").toString(), sent);
}

void TestAudioDevices::ringtoneSwitch()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::ringtoneEnabledChanged);
	// The ringtone is on already, so setting it again neither writes the setting nor sends the
	// signal.
	bridge_->setRingtoneEnabled(true);
	QVERIFY(CoreDouble::commands().isEmpty());
	QCOMPARE(changed.count(), 0);

	// A call has to be ringing before the switch is turned off, or there would be no ring to stop.
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	QVERIFY(CoreDouble::lastCommand("audio.ring").contains("file"));
	bridge_->setRingtoneEnabled(false);
	QVERIFY(!bridge_->ringtoneEnabled());
	QCOMPARE(changed.count(), 1);
	const QJsonObject set = CoreDouble::lastCommand("settings.set");
	QCOMPARE(set.value("key").toString(), QString("audio.ring"));
	QCOMPARE(set.value("value").toBool(), false);
	/* The call that rings stops ringing at once. */
	QCOMPARE(CoreDouble::lastCommand("audio.ring").value("stop").toBool(), true);
}

/* The core rang on the default device, the ring device failing: the
 * user is told; a ring where it should be says nothing. */
void TestAudioDevices::ringOnTheDefaultIsTold()
{
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	// The reply is ok because the call does ring; only the "failed" entry shows that it isn't on
	// the chosen device. A check of "ok" alone would miss it.
	CoreDouble::answer("audio.ring",
			   {{"ok", true},
			    {"data", QJsonObject{{"failed", QJsonObject{{"driver", "coreaudio"},
									 {"name", "USBHeadset"}}}}}});
	QCOMPARE(noticesOf(notice),
		 QStringList{"USBHeadset can't ring: calls ring on the system's default device."});
	// The first call ends before the second comes, so the second starts a ring of its own,
	// answered without "failed".
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}}));
	CoreDouble::deliver(callEvent("c2", "incoming", {{"dir", "in"}}));
	CoreDouble::answer("audio.ring", {{"ok", true}});
	// Still the one notice from the first ring.
	QCOMPARE(notice.count(), 1);
}

void TestAudioDevices::microphoneOnTheDefaultIsTold_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QJsonArray>("inputsAfter");
	QTest::addColumn<QString>("told");

	const QJsonArray withDefault{device("mic", true)};
	QTest::newRow("named") << "en" << withDefault << "HS-IN can't record: the call uses MIC.";
	// The microphone is listed but not marked as default, so the notice can't say which one
	// records and uses the general wording.
	QTest::newRow("no default listed")
		<< "en" << QJsonArray{device("mic")}
		<< "HS-IN can't record: the call uses the system's default microphone.";
	QTest::newRow("French") << "fr" << withDefault
				<< "HS-IN ne peut pas enregistrer\u00a0: l’appel utilise MIC.";
}

/* The core opened the default microphone for a call, the one chosen
 * failing: the user is told which one failed (by the name the lists knew
 * it by before) and which one records now (by the lists of after). */
void TestAudioDevices::microphoneOnTheDefaultIsTold()
{
	QFETCH(QString, language);
	QFETCH(QJsonArray, inputsAfter);
	QFETCH(QString, told);

	bridge_->setLanguageMode(language);
	// The headset's input is the chosen source and is in these first lists, where its description
	// "HS-IN" is found. The lists of after no longer hold it.
	const QJsonObject selected{{"source", QJsonObject{{"driver", "pulse"}, {"name", "hs-in"}}}};
	bridge_->refreshAudioDevices();
	CoreDouble::answer("audio.setup_devices", devices(true, selected));
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(QJsonObject{{"ev", "audio.source_fallback"}, {"call", "c1"},
					{"driver", "pulse"}, {"name", "hs-in"}});
	// The event alone tells nothing: the microphone in use now is known only from fresh lists, so
	// the notice waits for them.
	QCOMPARE(notice.count(), 0);
	CoreDouble::answer("audio.setup_devices",
			   listed(inputsAfter, {device("spk", true)}, selected));
	QCOMPARE(noticesOf(notice), QStringList{told});
	// The core has already changed the microphone by itself, so the bridge only tells of it and
	// selects nothing.
	QVERIFY(selections().isEmpty());
}

QTEST_MAIN(TestAudioDevices)
#include "tst_audiodevices.moc"
