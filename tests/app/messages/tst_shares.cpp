// The user's shared links alone over a fake link, with real pictures:
// making them (one for all or one each), the user's own links kept across
// runs, the list with thumbnails, turning off and the failure notices.
#include "fake_link.h"
#include "picturefiles.h"
#include "shares.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Plays both sides of Shares: a test calls create, refresh or turnOffUrl, checks the command that
// FakeLink recorded, then uses answer for the reply and speak for later events. The ref in the
// reply to share.create ties that request to its share.ready or share.failed event. Each test has
// its own FakeLink, and so its own preferences, while dir_ is shared by all of them and holds both
// the pictures and what Shares writes.
class TestShares : public QObject
{
	Q_OBJECT

private slots:
	void createGroupsPictures();
	void readyListAndTurnOff();
	void failures_data();
	void failures();
	void linkableAndLinkIn();

private:
	QTemporaryDir dir_;
	QString picture(const QString &name, const QSize &size)
	{
		return picturefiles::fileIn(dir_.path(), name,
					    picturefiles::jpeg(picturefiles::photo(size, 10), 90));
	}
};

void TestShares::createGroupsPictures()
{
	FakeLink link;
	Shares shares(link, dir_.path());
	QCOMPARE(shares.lastMode(), QStringLiteral("hour"));
	const QString text = picturefiles::fileIn(dir_.path(), "notes.txt", "words");
	// Neither path can be shared: one is text, the other does not exist. A request with nothing
	// left to send must not store "days" as the remembered mode either.
	shares.create({text, dir_.path() + "/missing.jpg"}, "days", true);
	QVERIFY(link.sent().isEmpty());
	QVERIFY(!link.prefs().contains("shares/mode"));

	// One file URL and two plain paths, since create takes both forms in one list.
	const QVariantList pics{QUrl::fromLocalFile(picture("a.jpg", {40, 30})), picture("b.jpg", {40, 30}),
				picture("c.jpg", {40, 30})};
	QSignalSpy mode(&shares, &Shares::lastModeChanged);
	shares.create(pics, "days", true);
	QCOMPARE(link.sentNames().count("share.create"), 1);
	QCOMPARE(link.lastArgs("share.create").value("files").toArray().size(), 3);
	QCOMPARE(shares.lastMode(), QStringLiteral("days"));
	// With false each picture gets a command of its own: 1 from before plus 3 makes 4. The mode is
	// "days" already, so lastModeChanged stays at one signal.
	shares.create(pics, "days", false);
	QCOMPARE(link.sentNames().count("share.create"), 4);
	QCOMPARE(mode.count(), 1);
	QVERIFY(link.answer("share.create", {{"ref", "s1"}}));
	// Four commands were sent but one was answered, so making counts the shares that have a ref,
	// not the requests sent.
	QCOMPARE(shares.making(), 1);
}

void TestShares::readyListAndTurnOff()
{
	FakeLink first;
	const QString big = picture("big.jpg", {4000, 3000});
	{
		Shares shares(first, dir_.path());
		shares.create({big}, "hour", true);
		QVERIFY(first.answer("share.create", {{"ref", "s1"}}));
		QSignalSpy ready(&shares, &Shares::linkReady);
		QVERIFY(first.speak({{"ev", "share.ready"}, {"ref", "s1"}, {"id", "L1"}, {"url", "https://l.example/L1"}}));
		QCOMPARE(ready.count(), 1);
		QCOMPARE(shares.making(), 0);
		// The thumbnail is written some time after linkReady, so the test polls for it. The
		// shorter side becomes 160: 4000 * 160 / 3000 = 213.3, cut to 213.
		QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(shares.thumbPath("L1")), 30000);
		QTRY_COMPARE_WITH_TIMEOUT(QImageReader(shares.thumbPath("L1")).size(), QSize(213, 160), 30000);
	}
	/* A later run (the same preferences) knows the link as the user's. */
	FakeLink link;
	for (auto it = first.prefs().cbegin(); it != first.prefs().cend(); ++it)
		link.setPref(it.key(), it.value());
	Shares shares(link, dir_.path());
	// No list has arrived yet, so this link can come from the copied preferences alone.
	QCOMPARE(shares.mine(), QStringList{"https://l.example/L1"});
	QCOMPARE(shares.linkIn("see https://l.example/L1 now"), QStringLiteral("https://l.example/L1"));

	QSignalSpy links(&shares, &Shares::linksChanged);
	QSignalSpy mine(&shares, &Shares::mineChanged);
	const QJsonArray list{QJsonObject{{"id", "L1"}, {"url", "https://l.example/L1"}, {"state", "live"}},
			      QJsonObject{{"id", "L2"}, {"url", "https://l.example/L2"}, {"state", "ended"}}};
	QVERIFY(link.speak({{"ev", "share.list"}, {"shares", list}}));
	QCOMPARE(links.count(), 1);
	// L2 is in the service's list but was not made here. It gets a row in links and leaves the
	// user's own links as they were.
	QCOMPARE(mine.count(), 0);
	QCOMPARE(shares.links().size(), 2);
	// The first Shares wrote this picture; the second finds it because both use dir_.
	QVERIFY(!shares.links()[0].toMap().value("thumb").toString().isEmpty());
	QCOMPARE(shares.links()[1].toMap().value("live").toBool(), false);

	// An address that matches no link sends nothing. The known one is turned into its id, L1, for
	// the command.
	shares.turnOffUrl("https://nobody.example/x");
	QVERIFY(!link.sentNames().contains("share.delete"));
	shares.turnOffUrl("https://l.example/L1");
	QCOMPARE(link.lastArgs("share.delete"), (QJsonObject{{"share", "L1"}}));
	QVERIFY(link.speak({{"ev", "share.deleted"}, {"id", "L1"}}));
	QVERIFY(shares.mine().isEmpty());
	// A link turned off leaves mine and loses its thumbnail, but its row stays in links with the
	// state "off".
	QCOMPARE(shares.links()[0].toMap().value("state").toString(), QStringLiteral("off"));
	QVERIFY(!QFileInfo::exists(shares.thumbPath("L1")));
	QCOMPARE(link.notices().last(), QStringLiteral("The link is off: the photo is no longer online."));
}

void TestShares::failures_data()
{
	QTest::addColumn<QString>("code");
	QTest::addColumn<QString>("notice");
	QTest::newRow("off") << "attachments_off" << "High-quality links aren't offered yet.";
	QTest::newRow("large") << "too_large" << "A photo is larger than 10 MB.";
	QTest::newRow("moved") << "file_missing" << "A photo was moved or deleted.";
	QTest::newRow("other") << "network" << "The link couldn't be made. Try again.";
}

void TestShares::failures()
{
	QFETCH(QString, code);
	QFETCH(QString, notice);
	FakeLink link;
	Shares shares(link, dir_.path());
	shares.create({picture("f.jpg", {20, 20})}, "once", true);
	QVERIFY(link.answer("share.create", {{"ref", "s3"}}));
	QVERIFY(link.speak({{"ev", "share.failed"}, {"ref", "s3"}, {"code", code}}));
	QCOMPARE(shares.making(), 0);
	QCOMPARE(link.notices(), QStringList{notice});
	shares.refresh();
	QVERIFY(shares.listing());
	// This failure carries op "list" in place of a ref. It ends the listing without a notice, so
	// the count stays at the one from the failed share.
	QVERIFY(link.speak({{"ev", "share.failed"}, {"op", "list"}, {"code", "network"}}));
	QVERIFY(!shares.listing());
	QCOMPARE(link.notices().size(), 1);
}

void TestShares::linkableAndLinkIn()
{
	FakeLink link;
	Shares shares(link, dir_.path());
	QVERIFY(!shares.linkable(dir_.path()));
	QVERIFY(!shares.linkable(dir_.path() + "/none.png"));
	QVERIFY(!shares.linkable(picturefiles::fileIn(dir_.path(), "t.txt", "text")));
	QVERIFY(shares.linkable(QUrl::fromLocalFile(picturefiles::fileIn(
		dir_.path(), "p.png", picturefiles::png(picturefiles::photo({10, 10}, 0))))));
	QCOMPARE(shares.linkIn("nothing here"), QString());
}

QTEST_MAIN(TestShares)
#include "tst_shares.moc"
