// The store notices alone over a fake link: what the banner says of the
// stores' events (the gravest fault first, the files not saved named
// together), the toast once the last fault that matters is over, and the
// user's answers: an unreadable file kept aside by the core or, for the
// interface's own file, by itself; a replaced file's news hidden.
#include "fake_link.h"
#include "statefile.h"
#include "storenotices.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>


namespace {

// Keys in extra are inserted last, and insert() replaces a key that is already there, so a caller
// can override ev, file or path. A nested name keeps its folder: "memo/index.json" gets the path
// "/data/memo/index.json".
QJsonObject fileEvent(const QString &ev, const QString &file, const QJsonObject &extra = {})
{
	QJsonObject o{{"ev", ev}, {"file", file}, {"path", "/data/" + file}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		o.insert(it.key(), it.value());
	return o;
}

// With the default error "no_space" the banner uses its own words, "the disk is full", and the
// message text does not appear in it. The row with the error "failed" shows the opposite case.
QJsonObject notSaved(const QString &file, const QString &error = "no_space")
{
	return fileEvent("store.error", file, {{"error", error}, {"message", "No space left on device"}});
}

QJsonObject saved(const QString &file)
{
	return fileEvent("store.saved", file);
}

// The last two keys follow from refused. For "calllog.json" with refused false, previous is true
// and kept is "/data/calllog.json.unreadable-1"; with refused true, previous is false and kept is
// empty.
QJsonObject unreadable(const QString &file, bool refused, const QString &error = "no_access")
{
	return fileEvent("store.unreadable", file,
			 {{"error", error}, {"message", "Permission denied"}, {"refused", refused},
			  {"previous", !refused}, {"kept", refused ? "" : "/data/" + file + ".unreadable-1"}});
}

const QJsonObject folderUnusable{{"ev", "store.folder"}, {"path", "/data"}, {"usable", false},
				 {"error", "read_only"}, {"message", "Read-only file system"}};

} // namespace

// The tests feed core events into the link with speak() and read the result back from the notices'
// getters, the toasts in link.notices() and the commands in link.sent(). StoreNotices holds on to
// a link made outside it, so each test declares the link first: locals are destroyed in reverse
// order.
class TestStoreNotices : public QObject
{
	Q_OBJECT

private slots:
	void bannerShowsTheGravestFault_data();
	void bannerShowsTheGravestFault();
	void theEndOfTheLastFaultIsToldOnce();
	void answers();
	void theInterfacesOwnFileIsKeptAsideHere();
};

void TestStoreNotices::bannerShowsTheGravestFault_data()
{
	QTest::addColumn<QList<QJsonObject>>("events");
	QTest::addColumn<QString>("text");
	QTest::addColumn<bool>("serious");
	QTest::addColumn<bool>("releasable");

	QTest::newRow("nothing") << QList<QJsonObject>{} << "" << false << false;
	// contacts.json fails twice but is named once, and the files stand in the order of their first
	// failure.
	QTest::newRow("two files not saved")
		<< QList<QJsonObject>{notSaved("settings-user.json"), notSaved("contacts.json"),
				      notSaved("contacts.json")}
		<< "Your changes aren't saved: the disk is full (settings-user.json, "
		   "contacts.json). Sulvan Ilo keeps trying, and saves them as soon as it can."
		<< true << false;
	QTest::newRow("one saved again")
		<< QList<QJsonObject>{notSaved("settings-user.json"), notSaved("contacts.json"),
				      saved("settings-user.json")}
		<< "Your changes aren't saved: the disk is full (contacts.json). Sulvan Ilo "
		   "keeps trying, and saves them as soon as it can."
		<< true << false;
	QTest::newRow("an unreadable file comes first")
		<< QList<QJsonObject>{notSaved("memo/index.json"), unreadable("contacts.json", true)}
		<< "/data/contacts.json can't be read (permission denied), so nothing is saved "
		   "in its place. Make it readable and restart Sulvan Ilo, or start afresh: the "
		   "file is then kept aside."
		<< true << true;
	// The refused contacts.json is still pending here, yet releasable is false: the flag goes with
	// the fault on show, not with any fault held behind it.
	QTest::newRow("the folder comes first")
		<< QList<QJsonObject>{unreadable("contacts.json", true), folderUnusable}
		<< "Nothing can be saved: the folder /data can't be written (the disk is "
		   "read-only). Fix it, then restart Sulvan Ilo."
		<< true << false;
	QTest::newRow("the folder usable again")
		<< QList<QJsonObject>{folderUnusable,
				      {{"ev", "store.folder"}, {"path", "/data"}, {"usable", true}}}
		<< "" << false << false;
	// Not refused means that a previous copy took over, so this is news rather than a fault:
	// serious is false, which makes it dismissable.
	QTest::newRow("a file replaced by its previous copy")
		<< QList<QJsonObject>{unreadable("calllog.json", false, "damaged")}
		<< "/data/calllog.json couldn't be read (it is damaged): its previous copy is "
		   "used, and the file is kept as /data/calllog.json.unreadable-1."
		<< false << false;
	QTest::newRow("another reason: the system's text")
		<< QList<QJsonObject>{fileEvent("store.error", "a.json",
						{{"error", "failed"}, {"message", "Input/output error"}})}
		<< "Your changes aren't saved: Input/output error (a.json). Sulvan Ilo keeps "
		   "trying, and saves them as soon as it can."
		<< true << false;
}

void TestStoreNotices::bannerShowsTheGravestFault()
{
	QFETCH(QList<QJsonObject>, events);
	QFETCH(QString, text);
	QFETCH(bool, serious);
	QFETCH(bool, releasable);

	FakeLink link;
	StoreNotices notices(link, {});
	QSignalSpy changed(&notices, &StoreNotices::changed);
	for (const QJsonObject &ev : events)
		QVERIFY(link.speak(ev));
	// One signal per event, even when the text stays the same: the repeated failure of
	// contacts.json in the second row still counts, giving 3 for 3 events.
	QCOMPARE(changed.count(), events.size());
	QCOMPARE(notices.text(), text);
	QCOMPARE(notices.shown(), !text.isEmpty());
	QCOMPARE(notices.serious(), serious);
	QCOMPARE(notices.releasable(), releasable);
	QCOMPARE(notices.dismissable(), !text.isEmpty() && !serious);
}

void TestStoreNotices::theEndOfTheLastFaultIsToldOnce()
{
	FakeLink link;
	StoreNotices notices(link, {});
	link.speak(unreadable("calllog.json", false));
	link.speak(notSaved("a.json"));
	link.speak(notSaved("b.json"));
	// b.json still fails after this, so no toast is due yet. The replaced calllog.json does not
	// hold the toast back later, as it is no fault.
	link.speak(saved("a.json"));
	QVERIFY(link.notices().isEmpty());
	link.speak(saved("b.json"));
	QCOMPARE(link.notices(), QStringList{"Your changes are saved again."});
	/* The news of the replaced file stays until it is hidden. */
	QVERIFY(notices.shown() && notices.dismissable());
	link.speak(saved("b.json"));
	QCOMPARE(link.notices().size(), 1);
}

void TestStoreNotices::answers()
{
	FakeLink link;
	StoreNotices notices(link, {});
	// With no refused file there is nothing to release, and no command may reach the core.
	notices.release();
	QVERIFY(link.sent().isEmpty());

	link.speak(unreadable("contacts.json", true));
	notices.release();
	QCOMPARE(link.lastArgs("store.release"), (QJsonObject{{"file", "contacts.json"}}));
	// A failed answer gives a toast and leaves the fault in place; the saved event below is what
	// ends it.
	QVERIFY(link.answer("store.release", {}, "not_moved"));
	QCOMPARE(link.notices().size(), 1);
	QVERIFY(link.notices().first().startsWith("contacts.json couldn't be kept aside"));
	link.speak(saved("contacts.json"));
	QVERIFY(!notices.shown());

	link.speak(unreadable("calllog.json", false));
	QVERIFY(notices.dismissable());
	notices.dismiss();
	QVERIFY(!notices.shown());
}

void TestStoreNotices::theInterfacesOwnFileIsKeptAsideHere()
{
	QTemporaryDir dir;
	const QString path = dir.filePath("history.json");
	// A folder at the file's path makes reading fail whatever rights the test runs with.
	QVERIFY(QDir().mkpath(path));
	FakeLink link;
	StateFile file(path);
	StoreNotices notices(link, {&file});
	// The reader accepts any content, so the refusal can come from the path alone.
	file.load([](const QByteArray &) { return true; });
	QVERIFY(notices.releasable());
	QVERIFY(notices.text().startsWith(path + " can't be read (something else stands in its place)"));
	QVERIFY(!link.logLines().filter("store.unreadable " + path).isEmpty());
	// The save is refused, but its content is kept: after release() the file holds "[]" without a
	// second save().
	QVERIFY(!file.save("[]"));

	notices.release();
	QVERIFY(link.sent().isEmpty());
	QVERIFY(!notices.shown());
	QCOMPARE(link.notices(), QStringList{"Your changes are saved again."});
	QFile written(path);
	QVERIFY(written.open(QIODevice::ReadOnly));
	QCOMPARE(written.readAll(), QByteArray("[]"));
}

QTEST_MAIN(TestStoreNotices)
#include "tst_storenotices.moc"
