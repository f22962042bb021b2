// Headsets found in a device folder: listed, refused, retried, rescanned
// after changes, gone and back; and the system's own hidraw layout.
#include "calls_spec.h"
#include "descriptors.h"
#include "file_access.h"
#include "headset_rig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Creates the file, or empties an existing one; it is closed on return.
bool touch(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::WriteOnly);
}

// Builds a row in the form that devices() returns, so that whole lists can be compared.
QVariantMap device(const QString &id, const QString &name, const QString &state)
{
	return {{"id", id}, {"name", name}, {"state", state}};
}

} // namespace

// The tests change real files and sockets but move a manual clock by hand. File notices therefore
// need a real wait before the clock is advanced, while the scan delays can be checked to the
// millisecond.
class TestHeadsetFolder : public QObject
{
	Q_OBJECT

private slots:
	void emptyFolder();
	void headsetFound_data();
	void headsetFound();
	void onlyHeadsetsAreListed();
	void refusedNodeNeedsAccess();
	void enablingTheButtons_data();
	void enablingTheButtons();
	void stateOfSeveralHeadsets();
	void changesAreScannedOnceAfterABurst();
	void nodeGoneThenEntryRemovedOrBack_data();
	void nodeGoneThenEntryRemovedOrBack();
	void pullingTheHeadsetKeepsTheCalls();
	void systemHidrawLayout();
	void ueventValues_data();
	void ueventValues();
};

// With no headset listed the overall state is "none" and the name is empty.
void TestHeadsetFolder::emptyFolder()
{
	HeadsetRig rig;
	QVERIFY(rig.start());
	QVERIFY(rig.headsets->devices().isEmpty());
	QCOMPARE(rig.headsets->state(), QString("none"));
	QCOMPARE(rig.headsets->name(), QString());
}

// The expected line is the entry, the name, the HID_ID in brackets and then the usages found, with
// (rel) after relative buttons.
void TestHeadsetFolder::headsetFound_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QByteArray>("uevent");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("line");
	QTest::newRow("jabra") << descriptors::jabra()
		<< QByteArray("DRIVER=hid-generic\nHID_ID=0003:00000B0E:0000030C\n"
			      "HID_NAME=Jabra Evolve2 65\nHID_PHYS=usb-0000:00:14.0-2/input3\n")
		<< "Jabra Evolve2 65"
		<< "hs1 Jabra Evolve2 65 [0003:00000B0E:0000030C] Telephony/Hook Switch "
		   "Telephony/Line Busy Tone Telephony/Phone Mute(rel) Telephony/Flash(rel) "
		   "LED/Off-Hook LED/Ring LED/Mute LED/Hold Telephony/Ringer";
	// A null uevent writes no file, so the name falls back to the entry and the brackets stay
	// empty.
	QTest::newRow("no uevent") << descriptors::example() << QByteArray() << "hs1"
		<< "hs1 hs1 [] Telephony/Hook Switch Telephony/Phone Mute LED/Off-Hook LED/Mute";
	// A HID_NAME without a value falls back to the entry as well, while HID_ID is still read, even
	// with no newline after it.
	QTest::newRow("empty name") << descriptors::epos()
		<< QByteArray("HID_NAME=\nHID_ID=0003:00001395:00000001") << "hs1"
		<< "hs1 hs1 [0003:00001395:00000001] Telephony/Hook Switch(rel) "
		   "Telephony/Phone Mute(rel) Telephony/Flash(rel) LED/Off-Hook LED/Ring LED/Mute";
}

void TestHeadsetFolder::headsetFound()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(QByteArray, uevent);
	QFETCH(QString, name);
	QFETCH(QString, line);
	HeadsetRig rig;
	rig.plug("hs1", descriptor, uevent);
	QVERIFY(rig.start());
	// value() gives an empty string when a line is missing, so a short log fails the comparison
	// instead of reading out of range.
	QCOMPARE(rig.link.lines.value(0), line);
	QCOMPARE(rig.link.lines.value(1), QString("hs1 ready"));
	QCOMPARE(rig.headsets->devices(), QVariantList{device("hs1", name, "ready")});
	QCOMPARE(rig.headsets->state(), QString("ready"));
	QCOMPARE(rig.headsets->name(), name);
}

// Three entries must be passed over without a log line: a keyboard, a hidden file and a folder
// that has no descriptor.
void TestHeadsetFolder::onlyHeadsetsAreListed()
{
	HeadsetRig rig;
	rig.plug("kbd", descriptors::keyboard());
	QVERIFY(touch(rig.folder() + "/.hidden"));
	QDir().mkpath(rig.folder() + "/nodescriptor");
	QVERIFY(rig.start());
	QVERIFY(rig.headsets->devices().isEmpty());
	QCOMPARE(rig.link.lines, QStringList{});
	/* The keyboard entry is looked at again at every scan. */
	QFile f(rig.folder() + "/kbd/report_descriptor");
	QVERIFY(f.open(QIODevice::WriteOnly) && f.write(descriptors::poly()) > 0);
	// Closing flushes the new descriptor to the file before rescan() reads it.
	f.close();
	QSignalSpy changed(rig.headsets.get(), &Headsets::devicesChanged);
	rig.headsets->rescan();
	QCOMPARE(changed.size(), 1);
	QCOMPARE(rig.states(), QStringList{"kbd=ready"});
}

void TestHeadsetFolder::refusedNodeNeedsAccess()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::yealink(), "HID_NAME=Yealink UH36\n");
	// Connecting to a Unix-domain socket needs write permission on its node, so mode 0 makes the
	// open fail with "Permission denied".
	QVERIFY(::chmod(QFile::encodeName(hs.node()).constData(), 0) == 0);
	{
		// Mode 0 does not stop a process that may override file permissions, as root can, so the
		// opens that must fail run while this object exists.
		const NoPermissionOverride asUser;
		QVERIFY(rig.start());
		QCOMPARE(rig.states(), QStringList{"hs1=no_access"});
		QCOMPARE(rig.headsets->state(), QString("needs_access"));
		QCOMPARE(rig.headsets->name(), QString("Yealink UH36"));
		QCOMPARE(rig.link.lines.last(), hs.node() + " open: Permission denied");
		/* Retried by a forced scan; failing again logs nothing. */
		const QStringList before = rig.link.lines;
		// The spy is made after the first scan, so it counts only signals from the repeated
		// failure, which changes no state and must stay silent.
		QSignalSpy changed(rig.headsets.get(), &Headsets::devicesChanged);
		rig.headsets->rescan();
		QCOMPARE(rig.link.lines, before);
		QCOMPARE(changed.size(), 0);
	}
	QVERIFY(::chmod(QFile::encodeName(hs.node()).constData(), 0600) == 0);
	// With the mode restored, the forced scan opens the node at once and accept() finds that
	// connection.
	rig.headsets->rescan();
	QVERIFY(hs.accept());
	QCOMPARE(rig.headsets->state(), QString("ready"));
	QCOMPARE(rig.link.lines.last(), QString("hs1 ready"));
}

// 126 is what pkexec exits with when the user dismisses the prompt, and it must leave the headset
// as it was.
void TestHeadsetFolder::enablingTheButtons_data()
{
	QTest::addColumn<int>("exitCode");
	QTest::addColumn<QString>("state");
	QTest::addColumn<QString>("line");
	QTest::newRow("granted") << 0 << "ready" << "buttons access installed";
	QTest::newRow("refused") << 126 << "needs_access"
				 << "buttons access not installed: not authorized";
}

void TestHeadsetFolder::enablingTheButtons()
{
	QFETCH(int, exitCode);
	QFETCH(QString, state);
	QFETCH(QString, line);
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::jabra(), "HID_NAME=Jabra Evolve 65\n");
	const QByteArray node = QFile::encodeName(hs.node());
	QVERIFY(::chmod(node.constData(), 0) == 0);

	/* The system's prompt: records what it was asked to run and keeps
	 * the rules it was given (their text); granted, it opens the node as
	 * udev would. */
	QTemporaryDir bin;
	const QString prompt = bin.filePath("pkexec");
	QFile script(prompt);
	QVERIFY(script.open(QIODevice::WriteOnly));
	// The script writes its arguments with a NUL after each, because the rules contain line
	// breaks. "$5" is the fifth argument, the rules text, which is args.at(4) when counted from 0.
	script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + QFile::encodeName(bin.filePath("asked")) +
		     "\"\nprintf '%s' \"$5\" > \"" + QFile::encodeName(bin.filePath("rules")) + "\"\n" +
		     (exitCode == 0 ? "chmod 600 '" + node + "'\n" : QByteArray()) + "exit " +
		     QByteArray::number(exitCode) + "\n");
	// The script must be flushed and no longer open for writing before it is started.
	script.close();
	QVERIFY(::chmod(QFile::encodeName(prompt).constData(), 0755) == 0);
	const QByteArray path = qgetenv("PATH");
	// The temporary folder goes first in PATH, so a lookup of pkexec by name finds the script; the
	// old value is put back once the run has ended.
	qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);

	const NoPermissionOverride asUser;
	QVERIFY(rig.start());
	QCOMPARE(rig.headsets->state(), QString("needs_access"));
	QSignalSpy changed(rig.headsets.get(), &Headsets::devicesChanged);
	rig.headsets->enableButtons();
	QVERIFY2(rig.headsets->state() == "installing", qPrintable(rig.link.lines.join('|')));
	// The change to "installing" is signalled once, before the prompt has ended. The second call
	// below is made while that run is still going.
	QCOMPARE(changed.size(), 1);
	rig.headsets->enableButtons();
	// This waits in real time, since the script is a real process that the manual clock does not
	// drive.
	QTRY_COMPARE_WITH_TIMEOUT(rig.headsets->state() == "installing", false, 20000);
	qputenv("PATH", path);
	QVERIFY(rig.logged(line));
	QCOMPARE(rig.headsets->state(), state);
	// One signal for the start and at least one for the end; a granted run may add more as the
	// headset opens.
	QVERIFY(changed.size() >= 2);

	QFile asked(bin.filePath("asked"));
	QVERIFY(asked.open(QIODevice::ReadOnly));
	const QStringList args = QString::fromUtf8(asked.readAll()).split(QChar(0), Qt::SkipEmptyParts);
	QCOMPARE(args.size(), 6);
	QCOMPARE(args.at(0), QString("/bin/sh"));
	QCOMPARE(args.at(5), QString("/etc/udev/rules.d/70-sv-ilo-headsets.rules"));
	QFile rules(bin.filePath("rules")), shipped(":/linux/70-sv-ilo-headsets.rules");
	QVERIFY(rules.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
	QCOMPARE(rules.readAll(), shipped.readAll());
	// Only the granted script restores the node's mode, so only then is there a connection to
	// take.
	if (exitCode == 0)
		QVERIFY(hs.accept());
}

// One working headset is enough for "ready", even beside a refused and a broken one.
void TestHeadsetFolder::stateOfSeveralHeadsets()
{
	HeadsetRig rig;
	/* "c" is no device at all: any other failure is "error". */
	QVERIFY(rig.plugRefusedWorkingAndBroken());
	const NoPermissionOverride asUser;
	QVERIFY(rig.start());
	QCOMPARE(rig.states(), (QStringList{"a=no_access", "b=ready", "c=error"}));
	QCOMPARE(rig.headsets->state(), QString("ready"));
	// The name is that of the refused headset "a", although the overall state is decided by the
	// ready "b".
	QCOMPARE(rig.headsets->name(), QString("Refused"));
	QVERIFY(rig.link.lines.contains(rig.folder() + "/c/dev open: Is a directory"));
}

void TestHeadsetFolder::changesAreScannedOnceAfterABurst()
{
	HeadsetRig rig;
	SocketHeadset &a = rig.plug("a", descriptors::yealink());
	QVERIFY(::chmod(QFile::encodeName(a.node()).constData(), 0) == 0);
	{
		const NoPermissionOverride asUser;
		QVERIFY(rig.start());
		QCOMPARE(rig.states(), QStringList{"a=no_access"});
	}
	QVERIFY(::chmod(QFile::encodeName(a.node()).constData(), 0600) == 0);

	/* Three changes 100 ms apart; the last one brings a second headset. */
	const auto changeAndWait = [&](const std::function<void()> &change) {
		// Makes the change, then runs the event loop until a timer is due exactly 400 ms from the
		// clock's present time. An earlier timer that was not restarted would be due sooner and
		// fail the check.
		change();
		return QTest::qWaitFor([&] { return rig.clock.due(400) == rig.clock.now() + 400; },
				       5000);
	};
	// Hidden names set off the folder watch without adding a headset.
	QVERIFY(changeAndWait([&] { touch(rig.folder() + "/.one"); }));
	rig.clock.advance(100);
	QVERIFY(changeAndWait([&] { touch(rig.folder() + "/.two"); }));
	rig.clock.advance(100);
	SocketHeadset *b = nullptr;
	QVERIFY(changeAndWait([&] { b = &rig.plug("b", descriptors::jabra()); }));

	// The changes came at 0, 100 and 200 ms, so the scan is due at 600; this stops at 599, where
	// "b" must still be absent.
	rig.clock.advance(399);
	QCOMPARE(rig.states(), QStringList{"a=no_access"});
	rig.clock.advance(1);
	/* The plain scan: the new headset, no retry of the refused one. */
	QCOMPARE(rig.states(), (QStringList{"a=no_access", "b=ready"}));
	QVERIFY(b->accept());
	// The refused node is tried again 1500 ms after the plain scan: still refused at 2099 ms, open
	// at 2100.
	rig.clock.advance(1499);
	QCOMPARE(rig.states(), (QStringList{"a=no_access", "b=ready"}));
	rig.clock.advance(1);
	QCOMPARE(rig.states(), (QStringList{"a=ready", "b=ready"}));
	QVERIFY(a.accept());
}

void TestHeadsetFolder::nodeGoneThenEntryRemovedOrBack_data()
{
	QTest::addColumn<bool>("entryStays");
	QTest::newRow("entry removed") << false;
	QTest::newRow("entry still there") << true;
}

// The headset closes its connection in both rows. The rows differ in whether the next scan still
// finds the entry, and so opens it again or drops it.
void TestHeadsetFolder::nodeGoneThenEntryRemovedOrBack()
{
	QFETCH(bool, entryStays);
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::poly(), "HID_NAME=Poly Voyager\n");
	QVERIFY(rig.start());
	QSignalSpy changed(rig.headsets.get(), &Headsets::devicesChanged);
	hs.hangUp();
	if (!entryStays) {
		// unplug() removes the node and stops listening, and then the rest of the entry is
		// deleted.
		hs.unplug();
		QVERIFY(QDir(rig.folder() + "/hs1").removeRecursively());
	}
	QVERIFY(rig.logged("hs1 gone"));
	QCOMPARE(changed.size(), 1);
	// Until the next scan the lost headset stays listed as an error and keeps its name, while the
	// overall state is already "none".
	QCOMPARE(rig.states(), QStringList{"hs1=error"});
	QCOMPARE(rig.headsets->state(), QString("none"));
	QCOMPARE(rig.headsets->name(), QString("Poly Voyager"));

	// When the entry stays, nothing in the folder has changed, so the loss of the connection
	// itself must have scheduled this scan.
	QVERIFY(QTest::qWaitFor([&] { return rig.clock.due(400).has_value(); }, 5000));
	rig.clock.advance(400);
	QCOMPARE(changed.size(), 2);
	if (entryStays) {
		QCOMPARE(rig.states(), QStringList{"hs1=ready"});
		// hangUp() left the listener open, so the reopened headset arrives as a new connection.
		QVERIFY(hs.accept());
	} else {
		QVERIFY(rig.link.lines.contains("hs1 Poly Voyager removed"));
		QVERIFY(rig.headsets->devices().isEmpty());
	}
}

void TestHeadsetFolder::pullingTheHeadsetKeepsTheCalls()
{
	HeadsetRig rig;
	SocketHeadset &hs = rig.plug("hs1", descriptors::jabra());
	QVERIFY(rig.start());
	rig.link.setCalls(callRows("c1 established, c2 established held"));
	// Sets the hook bit, off-hook, which does nothing during a call. If losing the node were then
	// taken as the switch going back to 0, it would end the calls.
	QVERIFY(rig.press(hs, QByteArray("\x02\x01", 2)));
	hs.unplug();
	QVERIFY(rig.logged("hs1 gone"));
	// This covers both the scan after 400 ms and the retry 1500 ms later, 1900 in all, so neither
	// may touch the calls.
	rig.clock.advance(2000);
	QCOMPARE(rig.link.actions, QStringList{});
	// unplug() removes only the node; the descriptor remains, so the entry is still listed but
	// cannot be opened.
	QCOMPARE(rig.states(), QStringList{"hs1=error"});
}

void TestHeadsetFolder::systemHidrawLayout()
{
	/* /sys/class/hidraw/hidraw3 -> a device folder; the node in /dev. */
	QTemporaryDir root;
	const QString classDir = root.path() + "/sys/class/hidraw",
		      devices = root.path() + "/sys/devices/usb1/1-2/hidraw/hidraw3",
		      devDir = root.path() + "/dev";
	QVERIFY(QDir().mkpath(classDir) && QDir().mkpath(devices) && QDir().mkpath(devDir));
	// The class entry is a link, as in sysfs, so the descriptor has to be found through it.
	QVERIFY(QFile::link(devices, classDir + "/hidraw3"));
	// The node lies outside the entry's folder, which is why the constructor with three separate
	// paths is used.
	SocketHeadset hs(devices + "/device/report_descriptor", devices + "/device/uevent",
			 devDir + "/hidraw3", descriptors::jabra(),
			 "HID_ID=0003:00000B0E:0000030C\nHID_NAME=GN Jabra Link 380\n");
	QVERIFY(hs.listening());

	const DeviceFolder folder = DeviceFolder::system(classDir, devDir);
	QCOMPARE(folder.watched(), devDir);
	RecordingLink link;
	ManualClock clock;
	Headsets headsets(link, link, folder, clock);
	// The connection can complete before accept() is called, because the listening socket queues
	// it.
	headsets.start();
	QVERIFY(hs.accept());
	QCOMPARE(headsets.devices(),
		 QVariantList{device("hidraw3", "GN Jabra Link 380", "ready")});
	link.setCalls(callRows("c1 incoming"));
	// The opening all-off report is queued first, so only the last packet is compared: ring (2)
	// plus ringer (16) is 0x12.
	QCOMPARE(hs.lamps().last(), QByteArray("\x02\x12", 2));
}

// The first matching line wins, the key must match in full up to the equals sign, the last line
// needs no newline, and a missing key gives an empty string.
void TestHeadsetFolder::ueventValues_data()
{
	QTest::addColumn<QByteArray>("text");
	QTest::addColumn<QString>("name");
	QTest::newRow("plain") << QByteArray("HID_NAME=Jabra\n") << "Jabra";
	QTest::newRow("first of two") << QByteArray("HID_NAME=A\nHID_NAME=B\n") << "A";
	QTest::newRow("key as a prefix of another") << QByteArray("HID_NAMEX=A\nHID_NAME=B") << "B";
	QTest::newRow("UTF-8") << QByteArray("HID_NAME=Casque \xC3\xA9t\xC3\xA9\n")
			       << QString::fromUtf8("Casque été");
	QTest::newRow("missing") << QByteArray("HID_ID=1\n") << "";
}

void TestHeadsetFolder::ueventValues()
{
	QFETCH(QByteArray, text);
	QFETCH(QString, name);
	QCOMPARE(DeviceFolder::ueventValue(text, "HID_NAME"), name);
}

QTEST_GUILESS_MAIN(TestHeadsetFolder)
#include "tst_headsetfolder.moc"
