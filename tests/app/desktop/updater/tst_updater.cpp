// The updater against the local service over real HTTPS: the feed and
// what it offers, the whole install of a signed package over the running
// single-file program and the restart into it, every way a package or the
// files beside it can be wrong (the state says so, the program file is
// untouched byte for byte, no part file stays, and the next check starts
// afresh), the folder that can't be written and the program that can't be
// replaced, the call guard, the offer rules, the release notes after an
// update and on request (the updater on or off), the installer's paths,
// and the configuration the program fills
// (the test feed's variables only through the test build's hook).
//
// Run as "nobody" when started as root (see the CMake file), so that a
// folder without write permission is one for the updater too.
#include "posted_work.h"
#include "programhooks.h"
#include "release_key.h"
#include "scoped_variable.h"
#include "settingsfile.h"
#include "test_files.h"
#include "update_server.h"
#include "updaterconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Longest wait for one step. A wait ends as soon as its condition holds, so the full 20 seconds
// pass only in a test that is about to fail.
constexpr int stepMs = 20000;
const QByteArray newProgram = "the new program 0.1.95\n";
// The bytes the tests expect at server_->program() for as long as no install has succeeded. A
// failed install is compared with them.
const QByteArray oldProgram = "the running program 0.1.92\n";

/* Hidden part files beside the program. */
QStringList partFiles(const QString &dir)
{
	// QDir leaves out names that begin with a dot unless QDir::Hidden is given, and the part file
	// beside the program has such a name. Without the flag the list would be empty even with a
	// part file left over.
	return QDir(dir).entryList({"*.part"}, QDir::Files | QDir::Hidden);
}

/* The new program of the restart test: it writes its arguments, whether
 * a file the old program had open (without close-on-exec) is open in it,
 * and its ignored and blocked signals, to the report file. */
QByteArray reportingProgram()
{
	return "#!/bin/sh\n"
	       "exec /usr/bin/python3 -c '\n"
	       "import os, sys\n"
	       "r = open(os.environ[\"UPDATED_REPORT\"] + \".tmp\", \"w\")\n"
	       "r.write(\" \".join(sys.argv[1:]) + \"\\n\")\n"
	       "try:\n"
	       "    os.fstat(int(os.environ[\"UPDATED_LEAK\"])); r.write(\"leak open\\n\")\n"
	       "except OSError:\n"
	       "    r.write(\"leak closed\\n\")\n"
	       "for line in open(\"/proc/self/status\"):\n"
	       "    if line.startswith((\"SigIgn\", \"SigBlk\")): r.write(line)\n"
	       "r.close()\n"
	       "os.rename(os.environ[\"UPDATED_REPORT\"] + \".tmp\", os.environ[\"UPDATED_REPORT\"])\n"
	       "' \"$@\"\n";
}

/* The mask of a /proc status line ("SigIgn:\t0000000000001000"). */
quint64 maskOf(const QStringList &report, const QString &field)
{
	// The value is the hexadecimal text after the first colon, and signal n is bit n - 1:
	// 0000000000001000 has bit 12 set, which is signal 13.
	for (const QString &line : report)
		if (line.startsWith(field + ":"))
			return line.section(':', 1).trimmed().toULongLong(nullptr, 16);
	// A missing field gives every bit set, so a test that wants a bit clear fails instead of
	// passing on a report without that line.
	return ~0ULL;
}

} // namespace

// QtTest runs init() and cleanup() around each data row, so each row has its own service and
// program file. A _data slot runs before init(), when server_ is still null: rows can't hold the
// service's addresses and carry placeholders or fault names, which the test function resolves.
class TestUpdater : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();

	void feed_data();
	void feed();
	void installsAndRestarts();
	void badPackage_data();
	void badPackage();
	void folderThatCantBeWritten();
	void programThatCantBeReplaced();
	void callHoldsOfferInstallAndRestart();
	void nightlyInstallRestartsAfterTheCall();
	void offerRules();
	void clockSetBackEndsTheWaits();
	void notesAfterAnUpdate_data();
	void notesAfterAnUpdate();
	void notesOnRequest_data();
	void notesOnRequest();
	void installerMode();
	void nothingToInstallWith();
	void tickChecksAtNight();
	void configuration_data();
	void configuration();

private:
	std::unique_ptr<Updater> make(const Updater::Config &config);
	/* check() and wait until it leaves "checking". */
	QString checkNow(const QString &reason = QStringLiteral("manual"));
	/* install() and wait until it leaves "downloading". */
	QString installNow();
	/* The failure left nothing behind, and a fresh release installs. */
	void nextCheckTriesAgain();

	std::unique_ptr<UpdateServer> server_;
	std::unique_ptr<Updater> updater_;
	// What the updater takes for the present, in milliseconds since the epoch. Tests move it by
	// hand, so waits of hours or a year cost no real time.
	qint64 now_ = 0;
	/* The updater's looks at the clock: one per tick of its schedule. */
	int clockReads_ = 0;
};

void TestUpdater::init()
{
	server_ = std::make_unique<UpdateServer>();
	QVERIFY(server_->ok());
	// Set again before each row, since some tests move the clock and would otherwise pass their
	// time on to the next one.
	now_ = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();
}

void TestUpdater::cleanup()
{
	// The updater goes first, so that it has no request open to a service that is already gone.
	// QtTest calls this after a failed test too.
	updater_.reset();
	server_.reset();
}

std::unique_ptr<Updater> TestUpdater::make(const Updater::Config &config)
{
	// The clock function keeps a pointer to this object and reads now_ at each call, so a later
	// change of now_ takes effect at once. In "updater_ = make(...)" the new updater is built
	// before the old one is destroyed, so for a moment both exist.
	auto updater = std::make_unique<Updater>(config);
	updater->setClock([this] {
		++clockReads_;
		return now_;
	});
	return updater;
}

QString TestUpdater::checkNow(const QString &reason)
{
	// check() has to enter "checking" before it returns, or the wait would end at once on the old
	// state. A wait that times out isn't reported here: "checking" is returned, and the caller's
	// comparison fails and shows it. A check that is refused leaves the state as it was and
	// returns without waiting.
	updater_->check(reason);
	(void)QTest::qWaitFor([this] { return updater_->state() != "checking"; }, stepMs);
	return updater_->state();
}

QString TestUpdater::installNow()
{
	// As in checkNow(), a timeout shows up as the returned "downloading", and an install that
	// doesn't start returns the unchanged state at once.
	updater_->install();
	(void)QTest::qWaitFor([this] { return updater_->state() != "downloading"; }, stepMs);
	return updater_->state();
}

// Call this last in a test. A QCOMPARE that fails in here leaves only this function, and the
// caller would go on with its next line.
void TestUpdater::nextCheckTriesAgain()
{
	QCOMPARE(contentOf(server_->program()), oldProgram);
	QCOMPARE(partFiles(server_->programDir()), QStringList());
	server_->service().routes().clear_scripts();
	// No package is as long as UINT64_MAX bytes, so this cut point lets the whole package through.
	server_->service().releases().cut_after(server_->packageName("0.1.96").toStdString(), UINT64_MAX);
	QVERIFY(server_->publish("0.1.96", "the new program 0.1.96\n"));
	QCOMPARE(checkNow(), QString("available"));
	QCOMPARE(updater_->version(), QString("0.1.96"));
	QCOMPARE(installNow(), QString("ready"));
	QCOMPARE(contentOf(server_->program()), QByteArray("the new program 0.1.96\n"));
}

void TestUpdater::feed_data()
{
	// An empty feedUrl keeps the service's own feed. The body is the feed's text or a marker that
	// feed() turns into a scripted answer. Rows that offer nothing expect code 0 and not
	// mandatory.
	QTest::addColumn<QString>("feedUrl");
	QTest::addColumn<QByteArray>("body");
	QTest::addColumn<QString>("state");
	QTest::addColumn<QString>("error");
	QTest::addColumn<int>("code");
	QTest::addColumn<bool>("mandatory");

	// A feed line is version, package address, code and mandatory mark, parted by tabs. The last
	// two may be missing. feed() puts the real address in place of @PKG@.
	const QByteArray pkg = "\t@PKG@";
	// Without a code field the code comes from the version: 0.1.95 gives 195, which is above the
	// 192 of the running 0.1.92.
	QTest::newRow("newer release") << "" << "0.1.95" + pkg << "available" << "" << 195 << false;
	// A code that isn't a number doesn't fall back to the version's 195: the line offers nothing,
	// and it isn't an error either.
	QTest::newRow("code of letters") << "" << "0.1.95" + pkg + "\tabc" << "idle" << "" << 0 << false;
	QTest::newRow("same version") << "" << "0.1.92" + pkg << "idle" << "" << 0 << false;
	// The mark is compared with its case: "MANDATORY" leaves the release an ordinary one, while
	// "mandatory" and "1" in the next rows make it mandatory.
	QTest::newRow("MANDATORY") << "" << "0.1.95" + pkg + "\t195\tMANDATORY" << "available" << "" << 195 << false;
	QTest::newRow("1") << "" << "0.1.95" + pkg + "\t195\t1" << "available" << "" << 195 << true;
	QTest::newRow("mandatory") << "" << "0.1.95" + pkg + "\t195\tmandatory" << "available" << "" << 195 << true;
	// evilsulvan.com ends in the letters of the allowed sulvan.com, so a plain comparison of
	// endings would let it pass. A subdomain needs the dot before the domain.
	QTest::newRow("host ends with the domain, no dot")
		<< "" << QByteArray("0.1.95\thttps://evilsulvan.com/SulvanIlo.AppImage")
		<< "error" << "package_not_allowed" << 0 << false;
	QTest::newRow("http package") << "" << QByteArray("0.1.95\thttp://dl.sulvan.com/SulvanIlo.AppImage")
				      << "error" << "package_not_allowed" << 0 << false;
	// The error must be feed_not_allowed and not feed_unreachable: the address is refused for its
	// scheme, before a connection to it could fail.
	QTest::newRow("http feed") << "http://127.0.0.1:1/updates/svilo-linux/RELEASE" << QByteArray()
				   << "error" << "feed_not_allowed" << 0 << false;
	QTest::newRow("feed on another host") << "https://evil.net/RELEASE" << QByteArray()
					      << "error" << "feed_not_allowed" << 0 << false;
	// The good second line must not be used in place of the empty first one.
	QTest::newRow("first line empty") << "" << "\n0.1.95" + pkg << "error" << "feed_invalid" << 0 << false;
	// The first line alone would be a good offer, so what makes this feed invalid is its size. The
	// row of 10,000 good lines does the same with many lines.
	QTest::newRow("a feed of 10 MB") << "" << "0.1.95" + pkg + "\n" + QByteArray(10 << 20, 'x')
					 << "error" << "feed_invalid" << 0 << false;
	QTest::newRow("10,000 lines") << "" << ("0.1.95" + pkg + "\n").repeated(10000)
				      << "error" << "feed_invalid" << 0 << false;
	// The redirect leads to the same service under the name "localhost", so the host name is what
	// makes it another host.
	QTest::newRow("redirected to another host") << "" << QByteArray("@REDIRECT@")
						    << "error" << "feed_unreachable" << 0 << false;
	QTest::newRow("no feed") << "" << QByteArray("@404@") << "error" << "feed_unreachable" << 0 << false;
}

void TestUpdater::feed()
{
	QFETCH(QString, feedUrl);
	QFETCH(QByteArray, body);
	QFETCH(QString, state);
	QFETCH(QString, error);
	QFETCH(int, code);
	QFETCH(bool, mandatory);

	Updater::Config config = server_->config();
	config.allowedHosts << "sulvan.com";
	if (!feedUrl.isEmpty())
		config.feedUrl = feedUrl;
	updater_ = make(config);
	auto &routes = server_->service().routes();
	const std::string feedPath = "/updates/svilo-linux/RELEASE";
	if (body == "@REDIRECT@")
		routes.script("GET", feedPath,
			      {302, "", "", 0, false,
			       {{"Location", server_->url("RELEASE", "localhost").toStdString()}}});
	else if (body == "@404@")
		routes.script("GET", feedPath, {404, "{}"});
	else
		QVERIFY(server_->write("RELEASE", body.replace("@PKG@", server_->url("p.AppImage").toUtf8())));
	QSignalSpy offered(updater_.get(), &Updater::offered);
	// Kept to show further down that the stored time really changed, and didn't equal now_ before
	// the check.
	const qint64 before = SettingsFile(server_->settingsFile()).value("update/last_check", 0).toLongLong();

	QCOMPARE(checkNow(), state);
	QCOMPARE(updater_->error(), error);
	QCOMPARE(updater_->code(), code);
	QCOMPARE(updater_->mandatory(), mandatory);
	QCOMPARE(offered.count(), state == "available" ? 1 : 0);
	// An address that isn't allowed is refused before anything is sent, so it doesn't count as a
	// check and last_check isn't looked at.
	if (error != "feed_not_allowed") {
		/* A check sent counts for the schedule, answered or not. */
		QCOMPARE(SettingsFile(server_->settingsFile()).value("update/last_check").toLongLong(), now_);
		QVERIFY(before != now_);
	}
	// Rows with a feed address of their own are left out: this updater keeps that address, so its
	// next check would be refused again.
	if (state == "error" && feedUrl.isEmpty())
		nextCheckTriesAgain();
}

void TestUpdater::installsAndRestarts()
{
	// The published program is a script that reports how it was started, so one test covers the
	// package put in place and the process that restart() makes of it.
	QVERIFY(server_->publish("0.1.95", reportingProgram()));
	updater_ = make(server_->config());
	QSignalSpy logged(updater_.get(), &Updater::log);
	QCOMPARE(checkNow(), QString("available"));
	QVERIFY(updater_->offering());
	QVERIFY(updater_->canInstall());
	QCOMPARE(updater_->downloadUrl(), server_->url(server_->packageName("0.1.95")));

	QCOMPARE(installNow(), QString("ready"));
	QCOMPARE(contentOf(server_->program()), reportingProgram());
	// Qt gives each class of user one hexadecimal digit: owner, current user, group, others.
	// 0x7755 is mode 0755, with the owner's 7 repeated because the test runs as the file's owner.
	QCOMPARE(QFileInfo(server_->program()).permissions() & 0x7777, QFileDevice::Permissions(0x7755));
	QCOMPARE(partFiles(server_->programDir()), QStringList());
	QCOMPARE(updater_->progress(), 1.0);
	// Once the program is in place the offer stands again, now for the restart.
	QVERIFY(updater_->offering());
	QVERIFY(logged.contains(QVariantList{"update: 0.1.95 installed in " + server_->program()}));
	/* No second chain over the placed program before the restart. */
	updater_->check();
	QCOMPARE(updater_->state(), QString("ready"));

	/* The new program starts with the restart's arguments, in the
	 * default state of every signal and without the old one's files. */
	QTemporaryDir dir;
	const QString report = dir.filePath("report");
	// dup() returns a descriptor without close-on-exec, which a new program would inherit unless
	// the updater sees to it. It must be above 2, because 0 to 2 are the standard streams and may
	// well be open in the new program.
	const int leak = ::dup(STDIN_FILENO);
	QVERIFY(leak > 2);
	const ScopedVariable reportVar("UPDATED_REPORT", report.toUtf8());
	const ScopedVariable leakVar("UPDATED_LEAK", QByteArray::number(leak));
	::signal(SIGUSR1, SIG_IGN);
	// An ignored signal and a blocked one both survive exec, so SIGUSR1 is ignored and SIGUSR2
	// blocked here to see that the restart undoes both kinds.
	sigset_t blocked;
	sigemptyset(&blocked);
	sigaddset(&blocked, SIGUSR2);
	::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
	QSignalSpy quit(updater_.get(), &Updater::quitRequested);
	// The result is only kept here and checked after the signals and the descriptor are put back.
	// A QVERIFY at this point would leave the test on failure with both signals still changed for
	// the tests after it.
	const bool started = updater_->restart(true);
	::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
	::signal(SIGUSR1, SIG_DFL);
	::close(leak);
	QVERIFY(started);
	QCOMPARE(quit.count(), 1);
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), stepMs);
	const QStringList lines = QString::fromUtf8(contentOf(report)).split('\n');
	QCOMPARE(lines.value(0), QString("--updated --minimized"));
	QCOMPARE(lines.value(1), QString("leak closed"));
	// Signal n is bit n - 1 of the mask. Where SIGUSR1 is 10, the bit is 1 << 9, or 0x200, and it
	// must be clear.
	QCOMPARE(maskOf(lines, "SigIgn") & (1ULL << (SIGUSR1 - 1)), 0ULL);
	QCOMPARE(maskOf(lines, "SigBlk") & (1ULL << (SIGUSR2 - 1)), 0ULL);
}

void TestUpdater::badPackage_data()
{
	QTest::addColumn<QString>("fault");
	QTest::addColumn<QString>("error");
	// Whether downloadUrl() survives the failure. If it does, install() may be tried again without
	// a new check. The rows for a bad signature or a wrong digest lose it.
	QTest::addColumn<bool>("addressKept");

	QTest::newRow("checksum with a TAB") << "tab" << "no_checksum" << true;
	QTest::newRow("no checksum file") << "nosum" << "no_checksum" << true;
	QTest::newRow("stray character in the signature") << "stray" << "no_signature" << false;
	QTest::newRow("signed for another version") << "otherversion" << "signature_invalid" << false;
	QTest::newRow("signed by another key") << "otherkey" << "signature_invalid" << false;
	// 0.1.90 is published with code 195. The check goes by the code, 195 above 192, and offers it,
	// so it is the install that has to turn it down.
	QTest::newRow("older release, higher code") << "older" << "signature_invalid" << false;
	QTest::newRow("digest mismatch") << "digest" << "verify_failed" << false;
	QTest::newRow("cut in the middle") << "cut" << "download_failed" << true;
	QTest::newRow("larger than allowed") << "large" << "download_failed" << true;
	QTest::newRow("redirected to another host") << "redirect" << "download_failed" << true;
}

void TestUpdater::badPackage()
{
	QFETCH(QString, fault);
	QFETCH(QString, error);
	QFETCH(bool, addressKept);

	// 3 MiB, so that half of it, 1.5 MiB, serves as the point where the "cut" row breaks off and
	// as the cap that the "large" row exceeds.
	const QByteArray big(3 << 20, 'p');
	const QString version = fault == "older" ? "0.1.90" : "0.1.95";
	QVERIFY(server_->publish(version, fault == "cut" || fault == "large" ? big : newProgram,
				 fault == "otherversion" ? "0.1.96" : QString(),
				 fault == "older" ? "195" : QString()));
	const QString name = server_->packageName(version);
	Updater::Config config = server_->config();
	auto &routes = server_->service().routes();
	if (fault == "tab")
		QVERIFY(server_->write(name + ".sha256",
				       server_->read(name + ".sha256").replace("  ", "\t")));
	else if (fault == "nosum")
		routes.script("GET", "/updates/svilo-linux/" + name.toStdString() + ".sha256", {404, "{}"});
	else if (fault == "stray") {
		QByteArray sig = server_->read(name + ".sig");
		// One character that doesn't belong there makes the whole file count as no signature. The
		// error is no_signature and not signature_invalid.
		sig.insert(20, '!');
		QVERIFY(server_->write(name + ".sig", sig));
	} else if (fault == "otherkey")
		config.publicKey = Updater::defaultSigningKey();
	else if (fault == "digest")
		QVERIFY(server_->write(name, "the same length, other bytes\n"));
	else if (fault == "cut")
		server_->service().releases().cut_after(name.toStdString(), big.size() / 2);
	else if (fault == "large")
		config.packageCap = big.size() / 2;
	else if (fault == "redirect")
		routes.script("GET", "/updates/svilo-linux/" + name.toStdString(),
			      {302, "", "", 0, false,
			       {{"Location", server_->url(name, "localhost").toStdString()}}});
	// The updater gets its configuration here, so the faults that sit in the configuration,
	// another key or a lower cap, have to be set before this line.
	updater_ = make(config);
	QSignalSpy logged(updater_.get(), &Updater::log);

	// The feed itself is good in every row. The check offers the release, and the fault shows only
	// when it is installed.
	QCOMPARE(checkNow(), QString("available"));
	QCOMPARE(installNow(), QString("error"));
	QCOMPARE(updater_->error(), error);
	QCOMPARE(!updater_->downloadUrl().isEmpty(), addressKept);
	// Only a digest mismatch takes the offer away. After a bad signature it still stands, although
	// the address is gone.
	QCOMPARE(updater_->offering(), error != "verify_failed");
	QVERIFY(logged.contains(QVariantList{"update: " + error}));
	if (error == "signature_invalid")
		QVERIFY(logged.contains(QVariantList{"update: " + version + ": bad signature"}));
	/* A failure that kept the address may be installed again at once,
	 * from the first byte: nothing of the failed download is kept. */
	if (addressKept) {
		QCOMPARE(contentOf(server_->program()), oldProgram);
		QCOMPARE(partFiles(server_->programDir()), QStringList());
		// The fault is undone on the service, while the updater stays the same. In the "large" row
		// its cap of 1.5 MiB still holds, and the small newProgram fits under it.
		routes.clear_scripts();
		server_->service().releases().cut_after(name.toStdString(), UINT64_MAX);
		QVERIFY(server_->publish(version, newProgram));
		updater_->install();
		// Checked before the event loop turns: install() itself enters "downloading", which the
		// wait in installNow() relies on.
		QCOMPARE(updater_->state(), QString("downloading"));
		QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("ready"), stepMs);
		QCOMPARE(contentOf(server_->program()), newProgram);
		// The list holds the failed request as well as the second one. A Range header would mean
		// that a download was resumed.
		for (const svc::Request &r : routes.requests("GET", "/updates/svilo-linux/" + name.toStdString()))
			QVERIFY(!r.has_header("Range"));
		// nextCheckTriesAgain() expects the old program in place, and here the new one is already
		// installed.
		return;
	}
	// With the address gone, install() starts nothing and the error stays until the next check.
	updater_->install();
	QCOMPARE(updater_->state(), QString("error"));
	// This updater keeps the wrong key, so no release the service signs could pass, however good
	// it is.
	if (fault != "otherkey")
		nextCheckTriesAgain();
}

void TestUpdater::folderThatCantBeWritten()
{
	if (::geteuid() == 0)
		QSKIP("root writes into any folder: run this test as another user");
	QVERIFY(server_->publish("0.1.95", newProgram));
	updater_ = make(server_->config());
	// Without write permission on the folder no new file can be made beside the program. Qt's
	// owner and user bits are set together, as both describe the user who runs the test.
	QVERIFY(QFile::setPermissions(server_->programDir(),
				      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
	QCOMPARE(checkNow(), QString("available"));
	QCOMPARE(installNow(), QString("error"));
	QCOMPARE(updater_->error(), QString("cannot_write"));
	QCOMPARE(contentOf(server_->program()), oldProgram);
	QVERIFY(!updater_->downloadUrl().isEmpty());

	// The same updater must be able to install once the folder can be written again, so the
	// permission returns before the next check.
	QVERIFY(QFile::setPermissions(server_->programDir(), QFile::ReadOwner | QFile::WriteOwner |
								     QFile::ExeOwner | QFile::ReadUser |
								     QFile::WriteUser | QFile::ExeUser));
	nextCheckTriesAgain();
}

void TestUpdater::programThatCantBeReplaced()
{
	/* Where the program should be stands a folder with a file in it:
	 * no rename goes over it. */
	QVERIFY(server_->publish("0.1.95", newProgram));
	Updater::Config config = server_->config();
	// mkpath() makes a folder of this name, so the download and its verification go through and
	// only the last step, putting the file in place, can fail.
	config.appImagePath = server_->programDir() + "/Busy.AppImage";
	QVERIFY(QDir().mkpath(config.appImagePath));
	QFile inside(config.appImagePath + "/file");
	QVERIFY(inside.open(QIODevice::WriteOnly));
	inside.close();
	updater_ = make(config);
	QCOMPARE(checkNow(), QString("available"));
	QCOMPARE(installNow(), QString("error"));
	QCOMPARE(updater_->error(), QString("cannot_replace"));
	QVERIFY(QFileInfo(config.appImagePath).isDir());
	QVERIFY(QFile::exists(config.appImagePath + "/file"));
	QCOMPARE(partFiles(server_->programDir()), QStringList());
	QVERIFY(!updater_->downloadUrl().isEmpty());
	// restart() refuses because nothing was installed: the state is "error", not "ready".
	QVERIFY(!updater_->restart());
}

void TestUpdater::callHoldsOfferInstallAndRestart()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	updater_ = make(server_->config());
	QSignalSpy offered(updater_.get(), &Updater::offered);
	QSignalSpy logged(updater_.get(), &Updater::log);

	/* A check during a call waits for its end, then runs. */
	updater_->setInCall(true);
	updater_->check("startup");
	QCOMPARE(updater_->state(), QString("idle"));
	QVERIFY(logged.contains(QVariantList{"update: check deferred, in a call"}));
	updater_->setInCall(false);
	// Looked for without turning the event loop: setInCall(false) starts the waiting check itself.
	// The check was asked for as "startup" but runs as "call_ended".
	QVERIFY(logged.contains(QVariantList{"update: check (call_ended) " + server_->url("RELEASE")}));
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("available"), stepMs);
	QCOMPARE(offered.count(), 1);

	/* The offer goes away during a call and comes back after it. */
	updater_->setInCall(true);
	QVERIFY(!updater_->offering());
	/* Install pressed during the call starts nothing. */
	updater_->install();
	QCOMPARE(updater_->state(), QString("available"));
	updater_->setInCall(false);
	QVERIFY(updater_->offering());
	// The end of the call sends offered() again, so whoever shows the offer needs no check of its
	// own.
	QCOMPARE(offered.count(), 2);

	/* Ready during a call: no offer, no restart, until it ends. */
	updater_->install();
	// The event loop hasn't turned since install(), so the call begins while the download is still
	// under way. The download goes on, and only the offer and the restart wait.
	updater_->setInCall(true);
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("ready"), stepMs);
	QVERIFY(!updater_->offering());
	QVERIFY(!updater_->restart());
	updater_->setInCall(false);
	QVERIFY(updater_->offering());
	QCOMPARE(contentOf(server_->program()), newProgram);
}

void TestUpdater::nightlyInstallRestartsAfterTheCall()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	updater_ = make(server_->config());
	updater_->setAutoInstall(true);
	QSignalSpy restart(updater_.get(), &Updater::autoRestartWanted);
	QSignalSpy offered(updater_.get(), &Updater::offered);
	QSignalSpy logged(updater_.get(), &Updater::log);

	/* The nightly check held by a call runs as nightly after it. */
	updater_->setInCall(true);
	updater_->check("nightly");
	updater_->setInCall(false);
	// A nightly check keeps its reason through the call, where a "startup" one turns into
	// "call_ended". The reason decides here: a nightly check with setAutoInstall(true) goes
	// straight on to install.
	QVERIFY(logged.contains(QVariantList{"update: check (nightly) " + server_->url("RELEASE")}));
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("downloading"), stepMs);
	QVERIFY(logged.contains(QVariantList{"update: 0.1.95 installs tonight"}));
	/* A call comes in during the download, which goes on. */
	updater_->setInCall(true);
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("ready"), stepMs);
	// The nightly install ends in a restart of its own, so nobody is asked: offered() stays silent
	// from the check to the end.
	QCOMPARE(offered.count(), 0);
	QVERIFY(!updater_->offering());
	QCOMPARE(restart.count(), 0);
	updater_->setInCall(false);
	// The held restart is asked for once, by setInCall(false) itself.
	QCOMPARE(restart.count(), 1);
	QCOMPARE(offered.count(), 0);
}

void TestUpdater::offerRules()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	updater_ = make(server_->config());
	QSignalSpy offered(updater_.get(), &Updater::offered);
	QSignalSpy logged(updater_.get(), &Updater::log);

	/* Two automatic checks within the hour offer once; a manual one
	 * always shows. */
	QCOMPARE(checkNow("startup"), QString("available"));
	// The clock hasn't moved, so this check falls within the hour after the first offer. The
	// release is still found and the state says so; only the signal is held back.
	QCOMPARE(checkNow("daily"), QString("available"));
	QCOMPARE(offered.count(), 1);
	QVERIFY(logged.contains(QVariantList{"update: prompted less than an hour ago"}));
	QCOMPARE(checkNow("manual"), QString("available"));
	QCOMPARE(offered.count(), 2);

	/* "Later" hides 0.1.95 for 36 hours. */
	updater_->postpone();
	QVERIFY(!updater_->offering());
	// Two hours are past the one-hour rule and well inside the 36 hours, so it must be "Later"
	// that holds the offer back, as the log line confirms.
	now_ += 2 * 3600000;
	QCOMPARE(checkNow("daily"), QString("available"));
	QCOMPARE(offered.count(), 2);
	QVERIFY(logged.contains(QVariantList{"update: 0.1.95 postponed"}));
	/* ... but not 0.1.96. */
	QVERIFY(server_->publish("0.1.96", newProgram));
	QCOMPARE(checkNow("daily"), QString("available"));
	QCOMPARE(offered.count(), 3);
	QVERIFY(updater_->offering());

	/* A mandatory release can't be put off. */
	QVERIFY(server_->publish("0.1.97", newProgram, QString(), "197", true));
	QCOMPARE(checkNow("manual"), QString("available"));
	QVERIFY(updater_->mandatory());
	// postpone() has no effect on a mandatory release, so the offer stands afterwards.
	updater_->postpone();
	QVERIFY(updater_->offering());
}

/* The clock set back a year after an offer and its "Later": the offer of
 * "an hour ago" and the "Later" that ends in 36 hours both lie ahead of
 * the clock, hold nothing, and the next check offers again. */
void TestUpdater::clockSetBackEndsTheWaits()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	updater_ = make(server_->config());
	QSignalSpy offered(updater_.get(), &Updater::offered);
	QCOMPARE(checkNow("startup"), QString("available"));
	QCOMPARE(offered.count(), 1);
	updater_->postpone();
	// 365 * 24 * 3600000 is 31,536,000,000, more than a 32-bit int holds. The LL makes the whole
	// product 64 bits wide.
	now_ -= 365LL * 24 * 3600000;
	QCOMPARE(checkNow("daily"), QString("available"));
	QCOMPARE(offered.count(), 2);
}

void TestUpdater::notesAfterAnUpdate_data()
{
	QTest::addColumn<bool>("enabled");
	// The code stored as update/notes_seen before the start, where 0 stands for no entry at all.
	// The column "since" is what whatsNew() must carry, 0 if it must not come.
	QTest::addColumn<int>("seen");
	QTest::addColumn<QByteArray>("notes");
	QTest::addColumn<int>("since");

	const QByteArray three = R"({"releases":[{"version":"0.1.89","en":["a"]},)"
				 R"({"version":"0.1.91","en":["b"]},{"version":"0.1.92","en":["c"]}]})";
	QTest::newRow("from 0.1.90") << true << 190 << three << 190;
	// The notes are fetched, since 190 is below 192, but they hold nothing newer than what was
	// seen, so nothing is told.
	QTest::newRow("notes only of older releases")
		<< true << 190 << QByteArray(R"({"releases":[{"version":"0.1.89"}]})") << 0;
	QTest::newRow("first start") << true << 0 << three << 0;
	QTest::newRow("same version") << true << 192 << three << 0;
	QTest::newRow("after a downgrade") << true << 195 << three << 0;
	QTest::newRow("updater off") << false << 190 << three << 0;
}

void TestUpdater::notesAfterAnUpdate()
{
	QFETCH(bool, enabled);
	QFETCH(int, seen);
	QFETCH(QByteArray, notes);
	QFETCH(int, since);

	QVERIFY(server_->write("notes.json", notes));
	if (seen)
		QCOMPARE(SettingsFile(server_->settingsFile()).setValue("update/notes_seen", seen), 0);
	Updater::Config config = server_->config();
	config.enabled = enabled;
	updater_ = make(config);
	QSignalSpy told(updater_.get(), &Updater::whatsNew);
	QSignalSpy arrived(updater_.get(), &Updater::notesChanged);
	updater_->showWhatsNew();
	// The running version is stored as seen at once, before any answer has come, and in every row:
	// with the updater off, and after a downgrade, where 195 goes back to 192.
	QCOMPARE(SettingsFile(server_->settingsFile()).value("update/notes_seen").toInt(), 192);
	if (since) {
		QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, stepMs);
		QCOMPARE(told.at(0).at(0).toInt(), since);
		// The lower end is left out and the upper one is in: from 190 to 192 gives 0.1.91 and
		// 0.1.92, but not 0.1.89.
		QCOMPARE(updater_->notesBetween(since, 192).size(), 2);
	} else if (seen == 190 && enabled) {
		// Waiting for the notes to arrive first gives the zero below its meaning: the updater had
		// them and still told nothing.
		QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
		QCOMPARE(told.count(), 0);
	}
	/* The next start tells nothing again. */
	updater_ = make(config);
	QSignalSpy again(updater_.get(), &Updater::whatsNew);
	updater_->showWhatsNew();
	/* No request on its way: nothing more can come. */
	QVERIFY(postedWorkDone());
	QVERIFY(updater_->findChildren<QNetworkReply *>().isEmpty());
	QCOMPARE(again.count(), 0);
	// Counted over both starts. Only a stored code between 0 and 192 makes a request, and only at
	// the first start, because that one has stored 192.
	QCOMPARE(server_->service().routes().count("GET", "/updates/svilo-linux/notes.json"),
		 size_t(enabled && seen > 0 && seen < 192 ? 1 : 0));
}

/* The notes asked for, with the updater on or off (reading them installs
 * nothing): they arrive, or the updater tells why they didn't, and a
 * failure leaves the notes it had. */
void TestUpdater::notesOnRequest_data()
{
	QTest::addColumn<bool>("enabled");
	QTest::addColumn<QString>("fault");
	QTest::addColumn<QString>("error");

	// The expected result is the same with the updater on and off, so each fault makes two rows.
	for (const bool enabled : {true, false}) {
		const QByteArray on = enabled ? "updater on" : "updater off";
		QTest::newRow(on + ", served") << enabled << "" << "";
		QTest::newRow(on + ", unreachable") << enabled << "unreachable" << "notes_unreachable";
		QTest::newRow(on + ", elsewhere") << enabled << "elsewhere" << "notes_not_allowed";
		QTest::newRow(on + ", no feed") << enabled << "no feed" << "notes_not_allowed";
		QTest::newRow(on + ", too large") << enabled << "too large" << "notes_invalid";
	}
}

void TestUpdater::notesOnRequest()
{
	QFETCH(bool, enabled);
	QFETCH(QString, fault);
	QFETCH(QString, error);

	const QByteArray two = R"({"releases":[{"version":"0.1.91","en":["b"]},)"
			       R"({"version":"0.1.92","en":["c"]}]})";
	QVERIFY(server_->write("notes.json", two));
	Updater::Config config = server_->config();
	config.enabled = enabled;
	if (fault == "elsewhere")
		config.feedUrl = "https://updates.example.org/RELEASE";
	else if (fault == "no feed")
		config.feedUrl.clear();
	updater_ = make(config);
	QSignalSpy arrived(updater_.get(), &Updater::notesChanged);
	/* The notes a fetch that fails leaves in place. */
	const bool fetched = fault != "elsewhere" && fault != "no feed";
	if (fetched) {
		updater_->loadNotes();
		QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
		QCOMPARE(updater_->notes().size(), 2);
	}
	// For "too large", 2 MiB of spaces go before the good notes. JSON allows leading white space,
	// so only the size can make them invalid.
	if (fault == "unreachable")
		server_->service().routes().script("GET", "/updates/svilo-linux/notes.json", {503, "{}"});
	else if (fault == "too large")
		QVERIFY(server_->write("notes.json", QByteArray(2 * 1024 * 1024, ' ') + two));

	// Forgets the signal of the first, good load, so that the counts below speak of the second one
	// alone.
	arrived.clear();
	updater_->loadNotes();
	if (error.isEmpty()) {
		QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
		QCOMPARE(updater_->notesError(), QString());
		QCOMPARE(updater_->notesErrorText(), QString());
		return;
	}
	QTRY_COMPARE_WITH_TIMEOUT(updater_->notesError(), error, stepMs);
	QVERIFY(!updater_->notesErrorText().isEmpty());
	// The text is meant for people, so the bare error code must not appear in it.
	QVERIFY(!updater_->notesErrorText().contains(error));
	QVERIFY(postedWorkDone());
	QCOMPARE(arrived.count(), 0);
	QCOMPARE(updater_->notes().size(), fetched ? 2 : 0);
	// Notes have an error of their own. A failed fetch leaves state() and error(), which belong to
	// the check and the install, as they were.
	QCOMPARE(updater_->state(), QString("idle"));
	QCOMPARE(updater_->error(), QString());
	if (!fetched)
		return;

	/* The next fetch starts afresh. */
	server_->service().routes().clear_scripts();
	QVERIFY(server_->write("notes.json", two));
	updater_->loadNotes();
	// Read before the event loop turns: loadNotes() clears the old error when it starts, not when
	// the answer comes.
	QCOMPARE(updater_->notesError(), QString());
	QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
}

void TestUpdater::installerMode()
{
	QTemporaryDir temp;
	// Qt takes the temporary folder from TMPDIR on Unix, so the installer lands in a folder of
	// this test, which is removed with it.
	const ScopedVariable tmp("TMPDIR", temp.path().toUtf8());
	QVERIFY(server_->publish("0.1.95", newProgram));
	Updater::Config config = server_->config();
	// No single-file program but an install folder: the package is then kept as an installer in
	// the temporary folder, and nothing is replaced.
	config.appImagePath.clear();
	config.installDir = "/opt/sulvan-ilo";
	updater_ = make(config);
	QSignalSpy logged(updater_.get(), &Updater::log);
	QCOMPARE(checkNow(), QString("available"));
	QCOMPARE(installNow(), QString("ready"));
	const QString installer = temp.path() + "/SulvanIlo-0.1.95-setup.exe";
	QCOMPARE(contentOf(installer), newProgram);
	// 0x7700 is mode 0700: the user may run the installer, and no one else may read or change it.
	QCOMPARE(QFileInfo(installer).permissions() & 0x7777, QFileDevice::Permissions(0x7700));
	QVERIFY(!QFile::exists(temp.path() + "/SulvanIlo-update.exe.part"));
	QVERIFY(logged.contains(QVariantList{"update: 0.1.95 downloaded to " + installer}));
	QCOMPARE(contentOf(server_->program()), oldProgram);
}

void TestUpdater::nothingToInstallWith()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	Updater::Config config = server_->config();
	// With neither a program file nor an install folder the release is still offered, but
	// canInstall() is false and install() does nothing.
	config.appImagePath.clear();
	updater_ = make(config);
	QCOMPARE(checkNow(), QString("available"));
	QVERIFY(!updater_->canInstall());
	updater_->install();
	QCOMPARE(updater_->state(), QString("available"));
	// No request for the checksum went out either, so install() stopped before it used the
	// network.
	QCOMPARE(server_->service().routes().count(
			 "GET", "/updates/svilo-linux/" + server_->packageName("0.1.95").toStdString() + ".sha256"),
		 size_t(0));
}

void TestUpdater::tickChecksAtNight()
{
	QVERIFY(server_->publish("0.1.95", newProgram));
	// The minute is counted from midnight: 197 is 3 * 60 + 17, or 03:17, the time the clock is set
	// to below.
	QCOMPARE(SettingsFile(server_->settingsFile()).setValue("update/night_minute", 197), 0);
	Updater::Config config = server_->config();
	config.tickMs = 10;
	now_ = QDateTime(QDate(2026, 3, 10), QTime(3, 17)).toMSecsSinceEpoch();
	updater_ = make(config);
	QCOMPARE(updater_->nightMinute(), 197);
	QSignalSpy logged(updater_.get(), &Updater::log);
	QTRY_VERIFY_WITH_TIMEOUT(
		logged.contains(QVariantList{"update: check (nightly) " + server_->url("RELEASE")}), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("available"), stepMs);
	/* Further ticks in the same night minute check no more. */
	const int reads = clockReads_;
	QTRY_VERIFY_WITH_TIMEOUT(clockReads_ >= reads + 10, stepMs);
	QCOMPARE(server_->service().routes().count("GET", "/updates/svilo-linux/RELEASE"), size_t(1));
}

void TestUpdater::configuration_data()
{
	QTest::addColumn<QByteArray>("appImage");
	QTest::addColumn<QByteArray>("enabledVar");
	// An invalid QVariant stands for no entry in the file, which is not the same as a stored
	// false.
	QTest::addColumn<QVariant>("enabledIni");
	QTest::addColumn<bool>("enabled");

	QTest::newRow("AppImage turns it on") << QByteArray("/a/X.AppImage") << QByteArray() << QVariant(false) << true;
	QTest::newRow("variable 1") << QByteArray() << QByteArray("1") << QVariant(false) << true;
	// Of the variable's values tried here only "1" switches the updater on. "true" is passed over,
	// and the file's false decides.
	QTest::newRow("variable true defers to the file") << QByteArray() << QByteArray("true") << QVariant(false) << false;
	QTest::newRow("file on") << QByteArray() << QByteArray() << QVariant(true) << true;
	QTest::newRow("nothing") << QByteArray() << QByteArray() << QVariant() << false;
}

void TestUpdater::configuration()
{
	QFETCH(QByteArray, appImage);
	QFETCH(QByteArray, enabledVar);
	QFETCH(QVariant, enabledIni);
	QFETCH(bool, enabled);

	const QString file = server_->settingsFile();
	{
		// The inner block matters: QSettings writes its changes when it is destroyed, so the file
		// is complete before updaterConfigFor() reads it.
		QSettings ini(file, QSettings::IniFormat);
		if (enabledIni.isValid())
			ini.setValue("update/enabled", enabledIni);
	}
	const ScopedVariable a("APPIMAGE", appImage);
	const ScopedVariable e("SVILO_UPDATE_ENABLED", enabledVar);
	const ScopedVariable f("SVILO_UPDATE_FEED", QByteArray());
	const ScopedVariable k("SVILO_UPDATE_KEY", testReleasePublicKey().toBase64());
	// The empty entry between the two commas must not become a host. The other two are added after
	// sulvan.com, in this order.
	const ScopedVariable h("SVILO_UPDATE_HOSTS", "127.0.0.1,,updates.example.org");
	const ScopedVariable c("SVILO_UPDATE_CA", "/etc/ca.pem");
	// Built while the variables for key, hosts and CA are set, and the comparisons below show that
	// none of them got in. Only pointUpdaterAtTestFeed() takes them over.
	const Updater::Config shipped = updaterConfigFor(file, "0.1.92", "https://prov.sulvan.com");
	QCOMPARE(shipped.publicKey, Updater::defaultSigningKey());
	QCOMPARE(shipped.allowedHosts, QStringList{"sulvan.com"});
	QCOMPARE(shipped.caFile, QString());
	Updater::Config config = shipped;
	pointUpdaterAtTestFeed(config);
	QCOMPARE(config.enabled, enabled);
	QCOMPARE(config.appImagePath, QString(appImage));
	QCOMPARE(config.currentCode, 192);
	// Without an address in the file or the variable, the feed is made from the server address
	// given above and the fixed path.
	QCOMPARE(config.feedUrl, QString("https://prov.sulvan.com/updates/svilo-linux/RELEASE"));
	QCOMPARE(config.publicKey, testReleasePublicKey());
	QCOMPARE(config.allowedHosts, (QStringList{"sulvan.com", "127.0.0.1", "updates.example.org"}));
	QCOMPARE(config.caFile, QString("/etc/ca.pem"));

	QSettings(file, QSettings::IniFormat).setValue("update/feed_url", "https://a.sulvan.com/F");
	QCOMPARE(updaterConfigFor(file, "0.1.92", "https://p").feedUrl, QString("https://a.sulvan.com/F"));
	const ScopedVariable feed("SVILO_UPDATE_FEED", "https://b.sulvan.com/G");
	// The feed variable is set now, but updaterConfigFor() still gives the file's address. After
	// pointUpdaterAtTestFeed() the variable wins over the file.
	QCOMPARE(updaterConfigFor(file, "0.1.92", "https://p").feedUrl, QString("https://a.sulvan.com/F"));
	Updater::Config test = updaterConfigFor(file, "0.1.92", "https://p");
	pointUpdaterAtTestFeed(test);
	QCOMPARE(test.feedUrl, QString("https://b.sulvan.com/G"));
}

// The guiless main makes a QCoreApplication, so the test has an event loop for its network and
// timers and needs no display.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
