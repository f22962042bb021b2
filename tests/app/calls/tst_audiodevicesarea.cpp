// The audio devices alone over a fake link: the system microphone's state
// (reported, asked for, unmuted), device events with parts missing, and a
// plugged headset taken into use when the core's lists come back empty.
#include "audiodevices.h"
#include "fake_link.h"

#include <QSignalSpy>
#include <QtTest>

// Each test builds its own FakeLink and an AudioDevices on top of it, then plays the core by hand:
// speak() delivers an event and answer() replies to a command by name, with an error code for a
// refusal. The results are read back at once, with no waiting, from the commands sent, the
// notices, the log and the signals.
class TestAudioDevicesArea : public QObject
{
	Q_OBJECT

private slots:
	void theMicrophoneIsTheCoresLastWord();
	void partialDeviceEventsOnlyRefresh_data();
	void partialDeviceEventsOnlyRefresh();
	void aHeadsetMissingFromTheListsIsNotChosen();
};

void TestAudioDevicesArea::theMicrophoneIsTheCoresLastWord()
{
	FakeLink link;
	AudioDevices audio(link);
	QSignalSpy micChanged(&audio, &AudioDevices::micChanged);

	/* Nothing known of the microphone: nothing to unmute. */
	audio.unmuteMic();
	QVERIFY(link.sent().isEmpty());

	QVERIFY(link.speak({{"ev", "audio.mic"}, {"name", "alsa_input.pci"}, {"muted", true}}));
	QCOMPARE(audio.mic(), (QVariantMap{{"name", "alsa_input.pci"}, {"muted", true}}));
	/* A refused question keeps what was known. */
	audio.refreshMic();
	// The refusal carries an empty object; taking that as the new state would wipe the name that
	// the next unmute needs.
	QVERIFY(link.answer("audio.mic", {}, "no_mixer"));
	QCOMPARE(audio.mic().value("name").toString(), QStringLiteral("alsa_input.pci"));
	QCOMPARE(micChanged.count(), 1);

	audio.unmuteMic();
	// The name comes from the last known state, here the event, since unmuteMic() takes no
	// argument.
	QCOMPARE(link.lastArgs("audio.unmute"), (QJsonObject{{"name", "alsa_input.pci"}}));
	QVERIFY(link.answer("audio.unmute", {}, "failed"));
	QCOMPARE(link.notices(),
		 QStringList{"The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system's sound settings."});

	audio.refreshMic();
	QVERIFY(link.answer("audio.mic", {{"name", "usb_mic"}, {"muted", false}}));
	QCOMPARE(audio.mic(), (QVariantMap{{"name", "usb_mic"}, {"muted", false}}));
	// Two changes in all: the event and this answer. The refused question and the refused unmute
	// emitted nothing.
	QCOMPARE(micChanged.count(), 2);
}

void TestAudioDevicesArea::partialDeviceEventsOnlyRefresh_data()
{
	QTest::addColumn<QJsonObject>("ev");
	QTest::newRow("no action") << QJsonObject{{"device", "hs"}, {"headset", true}};
	QTest::newRow("an unknown action") << QJsonObject{{"action", "changed"}, {"device", "hs"}, {"headset", true}};
	QTest::newRow("added, not a headset") << QJsonObject{{"action", "added"}, {"device", "hdmi"}, {"bus", "pci"}};
	// The missing names read as empty strings, and the selected source and player below are empty
	// too, so comparing them without an emptiness check would look like a match.
	QTest::newRow("removed, naming nothing") << QJsonObject{{"action", "removed"}};
	QTest::newRow("removed, only the alert device")
		<< QJsonObject{{"action", "removed"}, {"device", "spk2"}, {"output", "alert-out"}};
}

void TestAudioDevicesArea::partialDeviceEventsOnlyRefresh()
{
	QFETCH(QJsonObject, ev);
	FakeLink link;
	AudioDevices audio(link);
	audio.refresh();
	QVERIFY(link.answer(
		"audio.setup_devices",
		{{"inputs", QJsonArray{QJsonObject{{"name", "mic"}, {"default", true}}}},
		 {"outputs", QJsonArray{QJsonObject{{"name", "spk"}, {"default", true}}}},
		 {"selected", QJsonObject{{"source", QJsonObject{{"name", ""}}},
					  {"player", QJsonObject{{"name", ""}}},
					  {"alert", QJsonObject{{"name", "alert-out"}}}}}}));
	QSignalSpy offered(&audio, &AudioDevices::offered);
	// Taken after the first refresh, so that mid(before) holds just what the event caused.
	const qsizetype before = link.sent().size();

	ev.insert("ev", "audio.device");
	QVERIFY(link.speak(ev));
	QCOMPARE(link.sentNames().mid(before), QStringList{"audio.setup_devices"});
	QCOMPARE(offered.count(), 0);
	QVERIFY(link.notices().isEmpty());
	// The event leaves one log line, though the user is told nothing.
	QCOMPARE(link.logLines().size(), 1);
}

void TestAudioDevicesArea::aHeadsetMissingFromTheListsIsNotChosen()
{
	FakeLink link;
	AudioDevices audio(link);
	const QVariantMap headset{{"device", "hs"}, {"description", "Headset"}, {"input", "hs-in"},
				  {"output", "hs-out"}};
	audio.use(headset, true);
	// The decision goes out at once, but choosing the headset has to wait for the lists requested
	// after it.
	QCOMPARE(link.sentNames(), (QStringList{"audio.device_decide", "audio.setup_devices"}));
	QCOMPARE(link.lastArgs("audio.device_decide"), (QJsonObject{{"device", "hs"}, {"decision", "use"}}));
	QVERIFY(link.answer("audio.setup_devices", {}, "failed"));
	QCOMPARE(audio.lists().value("sources").toList().size(), 0);
	// With no lists, "hs-in" and "hs-out" can't be found: nothing is selected, and nothing is
	// saved as a preference either.
	QCOMPARE(link.sentNames().count("audio.select"), 0);
	QVERIFY(link.prefs().isEmpty());
}

QTEST_GUILESS_MAIN(TestAudioDevicesArea)
#include "tst_audiodevicesarea.moc"
