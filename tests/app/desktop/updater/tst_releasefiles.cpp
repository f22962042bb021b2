// The update server's files as the updater reads them (feed, checksum,
// signature, notes), the addresses it may fetch, the signed message and
// its Ed25519 check (signatures made by the project's signing script with
// the tests' own key), where packages and installers go, the restart's
// command lines, and the night schedule.
#include "installation.h"
#include "release_key.h"
#include "releasefiles.h"
#include "releasesignature.h"
#include "settingsfile.h"
#include "updateschedule.h"
#include "urlpolicy.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds literal input to the release functions and compares what they return with the expected
// values, row by row where a _data method supplies a table. Qt Test calls a slot ending in _data
// before the slot of the same name, which then runs once per row and reads its columns by name
// through QFETCH, so column names and types must agree in both. The signing test runs an external
// script on files in a temporary folder, and the night-minute test keeps a settings file in one.
// The tests share only the two constants here, so one can run without the others.
const QByteArray testPublicKey = testReleasePublicKey();

// One entry covers the domain itself and its sub-domains, matched at a dot: dl.sulvan.com passes,
// evilsulvan.com doesn't.
const QStringList hosts{"sulvan.com"};

} // namespace

// Qt Test finds the tests through the meta-object, so a new one must be a private slot. As the
// class is defined in a .cpp, the .moc include at the end is needed for it to link.
class TestReleaseFiles : public QObject
{
	Q_OBJECT

private slots:
	void codeOf_data();
	void codeOf();
	void feed_data();
	void feed();
	void checksum_data();
	void checksum();
	void signatureFile_data();
	void signatureFile();
	void sidecarAndNotesAddresses();
	void notes();
	void urlAllowed_data();
	void urlAllowed();
	void redirects_data();
	void redirects();
	void signatureBindsVersionAndDigest();
	void builtInKeyIsAKey();
	void placesAndCommands();
	void nightMinuteStaysInItsWindow();
	void schedule_data();
	void schedule();
	void recent_data();
	void recent();
};

// The code is major * 10000 + minor * 100 + patch: 1.2.3 gives 10000 + 200 + 3 = 10203. Text that
// isn't a version gives 0.
void TestReleaseFiles::codeOf_data()
{
	QTest::addColumn<QString>("version");
	QTest::addColumn<int>("code");

	QTest::newRow("0.1.92") << "0.1.92" << 192;
	QTest::newRow("blanks and a suffix") << "  1.2.3-beta " << 10203;
	QTest::newRow("two numbers") << "1.2" << 0;
	// The patch carries into the minor's place: 0 + 100 + 100 = 200, the same code as 0.2.0 in the
	// next row. Codes order versions only while minor and patch stay below 100.
	QTest::newRow("patch of 100") << "0.1.100" << 200;
	QTest::newRow("0.2.0") << "0.2.0" << 200;
	QTest::newRow("letters") << "v1.2.3" << 0;
	// A number that doesn't fit an int counts as 0 and the other parts still count, so 0.1.(too
	// large) gives 100, not 0.
	QTest::newRow("a number too large") << "0.1.99999999999" << 100;
}

void TestReleaseFiles::codeOf()
{
	QFETCH(QString, version);
	QFETCH(int, code);
	QCOMPARE(release::codeOf(version), code);
}

// The feed is one line of TAB-separated fields: version, package address, then an optional code
// and an optional mandatory mark.
void TestReleaseFiles::feed_data()
{
	QTest::addColumn<QByteArray>("body");
	QTest::addColumn<bool>("valid");
	QTest::addColumn<QString>("version");
	QTest::addColumn<QString>("package");
	QTest::addColumn<int>("code");
	QTest::addColumn<bool>("mandatory");

	const QString pkg = "https://dl.sulvan.com/a.AppImage";
	QTest::newRow("two fields") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage") << true
				    << "0.1.95" << pkg << 195 << false;
	// A code field that is present but not a number gives 0; it doesn't fall back to the version's
	// own 195 as a missing or empty field does.
	QTest::newRow("code of letters") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage\tabc")
					 << true << "0.1.95" << pkg << 0 << false;
	QTest::newRow("empty code field") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage\t\t1")
					  << true << "0.1.95" << pkg << 195 << true;
	// The mark is compared exactly: "1" and "mandatory" count, another case doesn't.
	QTest::newRow("MANDATORY is not") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage\t195\tMANDATORY")
					  << true << "0.1.95" << pkg << 195 << false;
	QTest::newRow("1 is") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage\t195\t1")
			      << true << "0.1.95" << pkg << 195 << true;
	QTest::newRow("mandatory is") << QByteArray("0.1.95\thttps://dl.sulvan.com/a.AppImage\t195\tmandatory\tmore")
				      << true << "0.1.95" << pkg << 195 << true;
	// Only the first line is read, and blanks and the CR around its fields are dropped.
	QTest::newRow("fields trimmed, CRLF") << QByteArray(" 0.1.96 \t https://dl.sulvan.com/a.AppImage \t 196 \r\nignored")
					      << true << "0.1.96" << pkg << 196 << false;
	// An empty first line makes the feed invalid; the parser doesn't go on to look for a good line
	// below it.
	QTest::newRow("first line empty") << QByteArray("\n0.1.95\thttps://dl.sulvan.com/a.AppImage")
					  << false << "" << "" << 0 << false;
	// A blank doesn't separate fields, so this is a single field and the package is missing.
	QTest::newRow("one field") << QByteArray("0.1.95 https://dl.sulvan.com/a.AppImage")
				   << false << "" << "" << 0 << false;
	QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false << "" << "" << 0 << false;
}

void TestReleaseFiles::feed()
{
	QFETCH(QByteArray, body);
	QFETCH(bool, valid);
	QFETCH(QString, version);
	QFETCH(QString, package);
	QFETCH(int, code);
	QFETCH(bool, mandatory);

	const std::optional<release::Feed> feed = release::parseFeed(body);
	QCOMPARE(feed.has_value(), valid);
	// An invalid feed holds no value, and reading through an empty optional is undefined, so the
	// row ends here.
	if (!valid)
		return;
	QCOMPARE(feed->version, version);
	QCOMPARE(feed->package.toString(), package);
	QCOMPARE(feed->code, code);
	QCOMPARE(feed->mandatory, mandatory);
}

void TestReleaseFiles::checksum_data()
{
	QTest::addColumn<QByteArray>("body");
	QTest::addColumn<QString>("digest");

	// 16 digits four times over make the 64 hex digits of a SHA-256.
	const QByteArray hex = QByteArray("0123456789abcdef").repeated(4);
	QTest::newRow("tool line") << hex + "  SulvanIlo.AppImage\n" << QString(hex);
	QTest::newRow("bare with line end") << hex + "\n" << QString(hex);
	// The digest comes back in lower case whatever the file holds, so callers can compare it as
	// text.
	QTest::newRow("upper case") << hex.toUpper() + "\r\n" << QString(hex);
	// Only a blank or the line's end may follow the digest here; with a TAB the whole line is
	// refused.
	QTest::newRow("TAB before the name") << hex + "\tSulvanIlo.AppImage\n" << QString();
	QTest::newRow("63 digits") << hex.left(63) + "\n" << QString();
	QTest::newRow("not hex") << QByteArray("z").repeated(64) << QString();
	QTest::newRow("empty") << QByteArray() << QString();
}

void TestReleaseFiles::checksum()
{
	QFETCH(QByteArray, body);
	QFETCH(QString, digest);
	QCOMPARE(release::parseChecksum(body), digest);
}

void TestReleaseFiles::signatureFile_data()
{
	QTest::addColumn<QByteArray>("body");
	QTest::addColumn<int>("bytes");

	// 64 bytes make 88 base64 characters, two of them padding.
	const QByteArray sig = QByteArray(64, '\x5a').toBase64();
	QTest::newRow("with a line end") << sig + "\n" << 64;
	QTest::newRow("blanks around") << "  " + sig + " \r\n" << 64;
	// Qt's default base64 decoding skips characters outside the alphabet, which would still yield
	// 64 bytes here; the parser has to refuse them itself.
	QTest::newRow("stray character") << sig.left(10) + "*" + sig.mid(10) << 0;
	QTest::newRow("line break inside") << sig.left(40) + "\n" + sig.mid(40) << 0;
	// The byte 0xfb repeated encodes to "-_v7…" in the URL alphabet and "+/v7…" in the standard
	// one, so this text surely holds characters the parser must refuse.
	QTest::newRow("url alphabet") << QByteArray(64, '\xfb').toBase64(QByteArray::Base64UrlEncoding) << 0;
	QTest::newRow("63 bytes") << QByteArray(63, 'a').toBase64() << 0;
	// 65 bytes also encode to 88 characters, so the text's length can't tell them from 64; the
	// decoded size has to be checked.
	QTest::newRow("65 bytes") << QByteArray(65, 'a').toBase64() << 0;
}

void TestReleaseFiles::signatureFile()
{
	QFETCH(QByteArray, body);
	QFETCH(int, bytes);
	QCOMPARE(release::parseSignature(body).size(), bytes);
}

void TestReleaseFiles::sidecarAndNotesAddresses()
{
	const QUrl pkg("https://dl.sulvan.com/p/SulvanIlo.AppImage?t=1");
	// The suffix goes after the whole address, query included: "?t=1" becomes "?t=1.sha256" and
	// the path stays as it was.
	QCOMPARE(release::checksumUrl(pkg).toString(),
		 QString("https://dl.sulvan.com/p/SulvanIlo.AppImage?t=1.sha256"));
	QCOMPARE(release::signatureUrl(pkg).toString(),
		 QString("https://dl.sulvan.com/p/SulvanIlo.AppImage?t=1.sig"));
	// The last part of the path is replaced, while the port and the query are kept.
	QCOMPARE(release::notesUrl(QUrl("https://prov.sulvan.com:8443/updates/svilo-linux/RELEASE?k=v"))
			 .toString(),
		 QString("https://prov.sulvan.com:8443/updates/svilo-linux/notes.json?k=v"));
	// path() returns decoded text, so a blank here shows that "%20" wasn't encoded a second time.
	QCOMPARE(release::notesUrl(QUrl("https://prov.sulvan.com/up%20dates/RELEASE")).path(),
		 QString("/up dates/notes.json"));
}

void TestReleaseFiles::notes()
{
	const QVariantList notes = release::parseNotes(R"({"releases":[
		{"version":"0.1.89","en":["a"]},
		{"version":"0.1.92","code":999,"date":"2025-03-07","en":["b"],"fr":["b-fr"]},
		{"version":"later"},
		"not an object",
		{"version":"0.1.91","en":["c"]}]})");
	// Entries without a usable version, even one that isn't an object, keep their place in the
	// list with code 0.
	QCOMPARE(notes.size(), 5);
	// The code is worked out from the version and replaces the 999 written in the file.
	QCOMPARE(notes.at(1).toMap().value("code").toInt(), 192);
	QCOMPARE(notes.at(1).toMap().value("date").toString(), QString("2025-03-07"));
	QCOMPARE(notes.at(2).toMap().value("code").toInt(), 0);
	QCOMPARE(notes.at(3).toMap(), (QVariantMap{{"code", 0}}));

	const auto versions = [](const QVariantList &list) {
		QStringList v;
		for (const QVariant &e : list)
			v << e.toMap().value("version").toString();
		return v;
	};
	// The lower bound is left out and the upper one included: of the codes 189, 192, 0, 0 and 191,
	// only 192 and 191 lie in (190, 192]. The file's order is kept, not sorted.
	QCOMPARE(versions(release::notesBetween(notes, 190, 192)), (QStringList{"0.1.92", "0.1.91"}));
	// From 0, the entries with code 0 still stay out, since the lower bound is exclusive.
	QCOMPARE(versions(release::notesBetween(notes, 0, 192)),
		 (QStringList{"0.1.89", "0.1.92", "0.1.91"}));
	QVERIFY(release::notesBetween(notes, 192, 192).isEmpty());
	QVERIFY(release::parseNotes("[1,2]").isEmpty());
	QVERIFY(release::parseNotes(R"({"releases":{}})").isEmpty());
}

void TestReleaseFiles::urlAllowed_data()
{
	QTest::addColumn<QString>("url");
	QTest::addColumn<bool>("unencrypted");
	QTest::addColumn<bool>("allowed");

	QTest::newRow("the domain") << "https://sulvan.com/x" << false << true;
	QTest::newRow("a sub-domain") << "https://dl.sulvan.com/x" << false << true;
	QTest::newRow("upper case host") << "https://DL.Sulvan.COM/x" << false << true;
	QTest::newRow("ends with the text, no dot") << "https://evilsulvan.com/x" << false << false;
	QTest::newRow("domain as a prefix") << "https://sulvan.com.evil.net/x" << false << false;
	QTest::newRow("http") << "http://dl.sulvan.com/x" << false << false;
	QTest::newRow("http when allowed") << "http://dl.sulvan.com/x" << true << true;
	// Allowing unencrypted addresses adds http alone; other schemes stay refused.
	QTest::newRow("ftp") << "ftp://dl.sulvan.com/x" << true << false;
	QTest::newRow("file") << "file:///etc/passwd" << true << false;
	QTest::newRow("no address") << "" << false << false;
	// What stands before the @ is a user name; the host is evil.net.
	QTest::newRow("user part naming the host") << "https://sulvan.com@evil.net/x" << false << false;
}

void TestReleaseFiles::urlAllowed()
{
	QFETCH(QString, url);
	QFETCH(bool, unencrypted);
	QFETCH(bool, allowed);
	QCOMPARE(release::urlAllowed(QUrl(url, QUrl::TolerantMode), hosts, unencrypted), allowed);
	// An empty host list allows nothing, even with http permitted.
	QVERIFY(!release::urlAllowed(QUrl(url), {}, true));
}

void TestReleaseFiles::redirects_data()
{
	QTest::addColumn<QString>("from");
	QTest::addColumn<QString>("to");
	QTest::addColumn<bool>("allowed");

	QTest::newRow("same host") << "https://sulvan.com/a" << "https://dl.sulvan.com/b" << true;
	QTest::newRow("another host") << "https://sulvan.com/a" << "https://evil.net/b" << false;
	QTest::newRow("https to http") << "https://sulvan.com/a" << "http://sulvan.com/b" << false;
	QTest::newRow("http to https") << "http://sulvan.com/a" << "https://sulvan.com/b" << true;
}

void TestReleaseFiles::redirects()
{
	QFETCH(QString, from);
	QFETCH(QString, to);
	QFETCH(bool, allowed);
	// Unencrypted addresses are allowed in every row, so "https to http" is refused by the
	// redirect rule itself and not by the scheme check.
	QCOMPARE(release::redirectAllowed(QUrl(from), QUrl(to), hosts, true), allowed);
}

void TestReleaseFiles::signatureBindsVersionAndDigest()
{
	QTemporaryDir dir;
	const QString key = dir.filePath("key.pem"), package = dir.filePath("pkg");
	QFile k(key), p(package);
	QVERIFY(k.open(QIODevice::WriteOnly) && k.write(testReleaseKeyPem) > 0);
	// Closing writes out the buffered bytes; the script is another process and would otherwise
	// read an incomplete file.
	k.close();
	QVERIFY(p.open(QIODevice::WriteOnly) && p.write("the new program") > 0);
	p.close();
	QProcess sign;
	sign.start(QStringLiteral(SVILO_SIGN_SCRIPT), {key, "0.1.95", package});
	// This also fails when the script can't be started or runs longer than 20 seconds.
	QVERIFY(sign.waitForFinished(20000));
	QCOMPARE(sign.exitCode(), 0);
	QFile sigFile(package + ".sig"), sumFile(package + ".sha256");
	QVERIFY(sigFile.open(QIODevice::ReadOnly) && sumFile.open(QIODevice::ReadOnly));
	const QByteArray sig = release::parseSignature(sigFile.readAll());
	const QString digest = release::parseChecksum(sumFile.readAll());
	QCOMPARE(sig.size(), 64);
	QCOMPARE(digest, QString(QCryptographicHash::hash("the new program", QCryptographicHash::Sha256).toHex()));

	// The digest enters the message in lower case, so an upper-case one gives the same signed
	// bytes.
	QCOMPARE(release::signedMessage("0.1.95", digest.toUpper()),
		 "Sulvan Ilo update\n0.1.95\n" + digest.toUtf8() + "\n");
	const auto verifies = [&](const QByteArray &keyBytes, const QString &version,
				  const QString &sha, const QByteArray &s) {
		return release::verifySignature(keyBytes, release::signedMessage(version, sha), s);
	};
	// The one combination that must pass; each check after it changes a single part, so a refusal
	// can be put down to that part.
	QVERIFY(verifies(testPublicKey, "0.1.95", digest, sig));
	QVERIFY(!verifies(testPublicKey, "0.1.96", digest, sig));
	QVERIFY(!verifies(testPublicKey, "0.1.95", QString(64, 'a'), sig));
	QVERIFY(!verifies(release::defaultSigningKey(), "0.1.95", digest, sig));
	QByteArray flipped = sig;
	// One bit changes and the length stays 64, so the refusal comes from the signature check and
	// not from a size check.
	flipped[5] = char(flipped[5] ^ 1);
	QVERIFY(!verifies(testPublicKey, "0.1.95", digest, flipped));
	// A key or signature one byte short must give false.
	QVERIFY(!verifies(testPublicKey.left(31), "0.1.95", digest, sig));
	QVERIFY(!verifies(testPublicKey, "0.1.95", digest, sig.left(63)));
}

void TestReleaseFiles::builtInKeyIsAKey()
{
	QCOMPARE(release::defaultSigningKey().size(), 32);
	// Guards against the tests' key ending up as the program's own.
	QVERIFY(release::defaultSigningKey() != testPublicKey);
}

void TestReleaseFiles::placesAndCommands()
{
	using release::InstallMode;
	// A path to an AppImage wins over an install folder when both are given.
	QCOMPARE(release::installModeOf("/a/X.AppImage", "/opt"), InstallMode::AppImage);
	QCOMPARE(release::installModeOf("", "/opt"), InstallMode::Installer);
	QCOMPARE(release::installModeOf("", ""), InstallMode::None);

	// The partial download is a hidden file in the program's own folder.
	QCOMPARE(release::partFilePath(InstallMode::AppImage, "/home/a/Apps/X.AppImage"),
		 QString("/home/a/Apps/.X.AppImage.update.part"));
	QCOMPARE(release::partFilePath(InstallMode::Installer, ""),
		 QDir::tempPath() + "/SulvanIlo-update.exe.part");
	QCOMPARE(release::partFilePath(InstallMode::None, "/x"), QString());
	QCOMPARE(release::installerPathFor("0.1.95"), QDir::tempPath() + "/SulvanIlo-0.1.95-setup.exe");
	// The dash and letters are dropped from the file name, so "0.1.95-rc1" becomes "0.1.951".
	QCOMPARE(release::installerPathFor("0.1.95-rc1"), QDir::tempPath() + "/SulvanIlo-0.1.951-setup.exe");

	const auto command = [](InstallMode m, bool minimized) {
		const release::Command c = release::restartCommand(m, "/p", minimized);
		return QStringList{c.program} + c.arguments;
	};
	QCOMPARE(command(InstallMode::AppImage, true), (QStringList{"/p", "--updated", "--minimized"}));
	QCOMPARE(command(InstallMode::AppImage, false), (QStringList{"/p", "--updated"}));
	QCOMPARE(command(InstallMode::Installer, true), (QStringList{"/p", "/S", "/RELAUNCH", "/MINIMIZED"}));
	QCOMPARE(command(InstallMode::Installer, false), (QStringList{"/p", "/S", "/RELAUNCH"}));
}

void TestReleaseFiles::nightMinuteStaysInItsWindow()
{
	QTemporaryDir dir;
	SettingsFile settings(dir.filePath("s.conf"));
	// Minute 100 is 01:40, outside the window of 120 minutes from 180 (03:00 to 04:59), so a new
	// minute must be drawn and stored.
	settings.setValue("update/night_minute", 100);
	const int drawn = release::nightMinute(settings, 180, 120);
	QVERIFY(180 <= drawn && drawn < 300);
	QCOMPARE(settings.value("update/night_minute").toInt(), drawn);
	// Later calls return the stored minute, so the nightly check keeps its time from one call to
	// the next.
	QCOMPARE(release::nightMinute(settings, 180, 120), drawn);
	settings.setValue("update/night_minute", 197);
	QCOMPARE(release::nightMinute(settings, 180, 120), 197);
}

void TestReleaseFiles::schedule_data()
{
	QTest::addColumn<QString>("now");
	QTest::addColumn<QString>("last");
	QTest::addColumn<QString>("reason");

	/* Night minute 03:17, a window of two hours. */
	QTest::newRow("03:17, last check yesterday 03:17") << "2026-03-10T03:17:00" << "2026-03-09T03:17:00" << "nightly";
	QTest::newRow("03:16, before the minute") << "2026-03-10T03:16:59" << "2026-03-09T03:17:00" << "";
	QTest::newRow("03:30, checked at 03:17") << "2026-03-10T03:30:00" << "2026-03-10T03:17:00" << "";
	// The last check at 03:40 is already past tonight's 03:17, so none is due.
	QTest::newRow("04:00, started at 03:40") << "2026-03-10T04:00:00" << "2026-03-10T03:40:00" << "";
	// The window's end is exclusive: 03:17 plus 120 minutes is 05:17. The last check is 24 h 17
	// min old, too recent for a daily one.
	QTest::newRow("05:17, window over") << "2026-03-10T05:17:00" << "2026-03-09T05:00:00" << "";
	QTest::newRow("26 h without a check") << "2026-03-10T14:00:00" << "2026-03-09T12:00:00" << "daily";
	// The interval passed in is 24 hours, yet 25 aren't enough and 26 are: the daily check waits
	// for a margin beyond it.
	QTest::newRow("25 h without a check") << "2026-03-10T13:00:00" << "2026-03-09T12:00:00" << "";
	QTest::newRow("never checked, midday") << "2026-03-10T12:00:00" << "" << "daily";
	/* The clock was set back after the last check. */
	QTest::newRow("checked a year ahead, midday") << "2026-03-10T12:00:00" << "2027-03-10T12:00:00" << "daily";
	// A last check later than now counts as none. Taken at its word, 04:30 would be past 03:17 and
	// hold back tonight's check.
	QTest::newRow("checked an hour ahead, 03:30") << "2026-03-10T03:30:00" << "2026-03-10T04:30:00" << "nightly";
}

void TestReleaseFiles::schedule()
{
	QFETCH(QString, now);
	QFETCH(QString, last);
	QFETCH(QString, reason);
	const auto ms = [](const QString &t) {
		// An empty text becomes 0, which stands for never checked. The others carry no offset and
		// are read as local time.
		return t.isEmpty() ? 0 : QDateTime::fromString(t, Qt::ISODate).toMSecsSinceEpoch();
	};
	QCOMPARE(release::scheduledCheck(ms(now), ms(last), 3 * 60 + 17, 120, 86400000), reason);
}

void TestReleaseFiles::recent_data()
{
	QTest::addColumn<qint64>("now");
	QTest::addColumn<qint64>("at");
	QTest::addColumn<bool>("recent");

	const qint64 hour = 3600000;
	const qint64 t = 1800000000000;
	QTest::newRow("a minute ago") << t << t - 60000 << true;
	QTest::newRow("just now") << t << t << true;
	// The span's end is exclusive: an age of exactly one hour is no longer recent.
	QTest::newRow("an hour ago") << t << t - hour << false;
	// A stored 0 needs no case of its own: its age is far beyond the span.
	QTest::newRow("never") << t << qint64(0) << false;
	QTest::newRow("a minute ahead: clock set back") << t << t + 60000 << false;
	QTest::newRow("a year ahead: clock set back") << t << t + 8760 * hour << false;
}

/* A prompt and a "Later" are held for their span only: one stored after
 * now (the clock was set back since) holds nothing. */
void TestReleaseFiles::recent()
{
	QFETCH(qint64, now);
	QFETCH(qint64, at);
	QFETCH(bool, recent);
	QCOMPARE(release::recent(now, at, 3600000), recent);
}

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestReleaseFiles)
#include "tst_releasefiles.moc"
