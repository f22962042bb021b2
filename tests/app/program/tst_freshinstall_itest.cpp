// A new user's first run of a fresh install, in the real program on an X
// server of its own, on a machine with a C locale and no web browser
// (xdg-open finds none), against the local service with its demo data and
// a newer release on offer. Each step is a flow as the person makes it,
// checked on a picture of the window: the program speaks English; the
// release's "Download" and the Sulvan sign-in each say that the browser
// didn't open and show the address, which, opened elsewhere, signs the
// person in and activates the computer; then, in the smallest window, the
// settings' audio rows sit beside their labels, the language list reads,
// and the managed settings are named in words.
#include "browser_stub.h"
#include "demo.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "release_key.h"
#include "shot_text.h"
#include "update_server.h"

#include <QJsonArray>
#include <QSettings>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
/* Deadlines that only a hang misses on a loaded machine. */
constexpr int stepMs = 60000;
constexpr int wheelNotches = 30;
/* Notches turned between two pictures when looking for a word: less
 * than the page's height, so that no line goes by unseen. */
constexpr int notchesPerLook = 3;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* Where the wheel turns over the settings page. */
const QPoint overPage(400, 300);

bool xdotool(const QStringList &args)
{
	return QProcess::execute("xdotool", QStringList{"search", "--onlyvisible", "--name",
							'^' + mainTitle + '$'} + args) == 0;
}

} // namespace

class TestFreshInstall : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void englishOnACLocale();
	void downloadWithoutABrowser();
	void signInWithoutABrowser();
	void audioRowsBesideTheirLabels();
	void languageListReads();
	void managedSettingsInWords();
	void cleanupTestCase();

private:
	/* Turns the mouse wheel over the page, a few notches at a time,
	 * until a picture shows the word; where it shows, or (-1, -1). */
	QPoint scrollTo(const QString &word);

	std::unique_ptr<BrowserStub> noBrowser_;
	std::unique_ptr<UpdateServer> server_;
	std::unique_ptr<DesktopServices> desktop_;
	std::unique_ptr<ProgramHome> home_;
	std::unique_ptr<Program> program_;
};

QPoint TestFreshInstall::scrollTo(const QString &word)
{
	for (int i = 0; i < wheelNotches; i += notchesPerLook) {
		const QString file = home_->takePicture();
		const QRect box = file.isEmpty() ? QRect() : findShotWord(QImage(file), word);
		if (!box.isEmpty())
			return box.center();
		xdotool({"mousemove", "--window", "%1", "400", "300", "click", "--repeat",
			 QString::number(notchesPerLook), "5"});
	}
	return {-1, -1};
}

void TestFreshInstall::initTestCase()
{
	noBrowser_ = std::make_unique<BrowserStub>(3);
	server_ = std::make_unique<UpdateServer>();
	QVERIFY(server_->ok());
	QVERIFY(server_->publish("0.1.95", "#!/bin/sh\nexit 0\n"));
	svc::Service &service = server_->service();
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	desktop_ = std::make_unique<DesktopServices>();
	QVERIFY(desktop_->ready());

	home_ = std::make_unique<ProgramHome>(ProgramHome::Setup::Empty);
	QSettings(home_->config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	const QString url = QString::fromStdString(service.url());
	home_->setVariable("SV_PROV_URL", url);
	home_->setVariable("SVILO_CA_FILE", QString::fromStdString(service.ca_file()));
	home_->setVariable("SVILO_IAM_URL", url);
	home_->setVariable("SVILO_AUDIO_DRIVER", "aufile");
	/* Not a single-file program: the release is only downloaded. */
	home_->setVariable("SVILO_UPDATE_ENABLED", "1");
	home_->setVariable("SVILO_UPDATE_FEED", server_->url("RELEASE"));
	home_->setVariable("SVILO_UPDATE_CA", QString::fromStdString(service.ca_file()));
	home_->setVariable("SVILO_UPDATE_KEY", testReleasePublicKey().toBase64());
	home_->setVariable("SVILO_UPDATE_HOSTS", "127.0.0.1");
	home_->setVariable("LANG", "C.UTF-8");
	home_->setVariable("LC_ALL", "C.UTF-8");
	program_ = std::make_unique<Program>(*home_, QStringList());
	QTRY_VERIFY_WITH_TIMEOUT(home_->count("probe setup-choice ") > 0, startMs);
}

/* A locale that names no language: English, not French. */
void TestFreshInstall::englishOnACLocale()
{
	const QString text = readMainWindowUntil(*home_, {"Welcome to Sulvan", "Activate with Sulvan"});
	QVERIFY2(showsWords(text, {"Welcome to Sulvan", "Activate with Sulvan"}), qPrintable(text));
}

/* "Download" where no browser opens the package: the bar says so and
 * shows its address, the buttons where they were. */
void TestFreshInstall::downloadWithoutABrowser()
{
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("update-banner").value("state").toString(),
				  QString("available"), startMs);
	const QJsonValue download = home_->lastProbe("update-banner").value("install");
	QVERIFY(clickInWindow(mainTitle, download));
	const QString address = server_->url(server_->packageName("0.1.95"));
	QTRY_VERIFY_WITH_TIMEOUT(noBrowser_->opened().contains(address), stepMs);
	const QStringList bar{"Sulvan Ilo 0.1.95 is available", "web browser", "Copy this address"};
	const QString text = readMainWindowUntil(*home_, bar);
	QVERIFY2(showsWords(text, bar), qPrintable(text));
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("update-banner").value("install"), download, stepMs);
	/* Put off: the bar goes, and leaves the activation screen whole. */
	const QPoint later = findInMainWindow(*home_, "Later");
	QVERIFY(later.x() >= 0);
	QVERIFY(clickInWindow(mainTitle, QJsonArray{later.x(), later.y()}));
	const QString gone = readPicturesUntil(
		[this] { return home_->takePicture(); }, readWholeShot, [](const QString &read) {
			return !read.contains("0.1.95") && showsWords(read, {"Welcome to Sulvan"});
		});
	QVERIFY2(!gone.contains("0.1.95"), qPrintable(gone));
}

/* The Sulvan sign-in where no browser opens: the panel says so and shows
 * the address; opened elsewhere, it signs the person in, and the chosen
 * softphone activates the computer. */
void TestFreshInstall::signInWithoutABrowser()
{
	QVERIFY(home_->runCommand("chooseManaged"));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("setup-signin").value("button").isArray(), stepMs);
	const int opened = noBrowser_->opened().size();
	/* Clicked again where the button is until the panel takes it: a
	 * loaded machine may report the button before the screen is laid
	 * out, and a click there is lost. */
	const auto signin = [this] { return home_->lastProbe("setup-signin"); };
	QVERIFY(clickUntil(
		mainTitle, [&] { return signin().value("button"); },
		[&] { return signin().value("state").toString() != ""; }, stepMs));
	QTRY_VERIFY_WITH_TIMEOUT(noBrowser_->opened().size() > opened, stepMs);
	const QString address = noBrowser_->opened().last();
	const QStringList panel{"Sign in with Sulvan", "web browser", "Copy this address"};
	const QString text = readMainWindowUntil(*home_, panel);
	QVERIFY2(showsWords(text, panel), qPrintable(text));
	QCOMPARE(signin().value("state").toString(), QString("login"));

	/* Opened in a browser elsewhere: the service signs the demo user in
	 * and sends the browser back to the program. */
	QProcess browser;
	browser.start("curl", {"-s", "-L", "--max-time", "30", "--cacert",
			       QString::fromStdString(server_->service().ca_file()), "-o", "/dev/null", address});
	QVERIFY(browser.waitForFinished(stepMs));
	QTRY_VERIFY_WITH_TIMEOUT(signin().value("choices").toArray().size() == 1, stepMs);
	/* The same for the softphone chosen: until the panel goes on (or
	 * the computer is activated; the rail under the panel reports its
	 * places all along). */
	const auto activated = [this] { return home_->count(R"("state":"active")") > 0; };
	QVERIFY(clickUntil(
		mainTitle, [&] { return signin().value("choices").toArray().at(0); },
		[&] { return signin().value("state").toString() != "list" || activated(); }, stepMs));
	QTRY_VERIFY_WITH_TIMEOUT(activated(), startMs);
}

/* In the smallest window, each audio choice beside its label, the noise
 * reduction's above the next row's label. */
void TestFreshInstall::audioRowsBesideTheirLabels()
{
	QVERIFY(xdotool({"windowsize", "%1", "760", "560"}));
	/* The rail's Settings entry, where it is in the smaller window. */
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("settingsNav").toArray().at(1).toInt() < 560,
				 stepMs);
	QVERIFY(clickUntil(
		mainTitle, [this] { return home_->lastProbe("sms").value("settingsNav"); },
		[this] { return home_->count("probe settings {") > 0; }, stepMs));
	/* The whole Audio section on screen, down to its last buttons (the
	 * assistant's and "Refresh list", on one row). */
	const auto audioShown = [this] { return wheelSettingsTo(*home_, mainTitle, overPage, "audioSetup", 380, 530); };
	QVERIFY(audioShown());
	const QStringList wanted{"Refresh", "Ask", "plugged", "(stronger", "level"};
	QImage shot;
	QHash<QString, QRect> words;
	/* Each picture taken with the section there again: the sections
	 * above it may have grown or shrunk since. */
	readPicturesUntil([&] { return audioShown() ? home_->takePicture() : QString(); },
			  [&](const QImage &taken) {
				  shot = taken;
				  words = findShotWords(shot, wanted);
				  QStringList read;
				  for (const QString &w : wanted)
					  if (!words.value(w).isEmpty())
						  read << w;
				  return read.join(' ');
			  },
			  [&](const QString &read) { return read.split(' ').size() == wanted.size(); });
	QCOMPARE(shot.size(), QSize(760, 560));
	QVERIFY(!words.value("Refresh").isEmpty());
	const QRect ask = words.value("Ask");
	const QRect plug = words.value("plugged");
	QVERIFY2(!ask.isEmpty() && std::abs(ask.center().y() - plug.center().y()) <= 8,
		 qPrintable(QStringLiteral("Ask at %1, its label at %2").arg(ask.center().y()).arg(plug.center().y())));
	const QRect noise = words.value("(stronger");
	const QRect level = words.value("level");
	QVERIFY2(!noise.isEmpty() && !level.isEmpty() && level.top() - noise.bottom() >= 10,
		 qPrintable(QStringLiteral("noise choice ends at %1, the level's label starts at %2")
				    .arg(noise.bottom()).arg(level.top())));
}

/* The language list open: every item reads, the current one included. */
void TestFreshInstall::languageListReads()
{
	/* The wheel brings the chooser where its list has room below it;
	 * it is clicked again, where it is now, until its list opens. */
	const auto language = [this] { return home_->lastProbe("settings").value("language"); };
	QVERIFY(wheelSettingsTo(*home_, mainTitle, overPage, "language", 80, 380));
	QVERIFY(clickUntil(
		mainTitle, language,
		[this] { return home_->lastProbe("settings").value("languageOpen").toBool(); }, stepMs));
	/* The list under the chooser, where the last report puts it. */
	const auto list = [&] {
		const QJsonArray at = language().toArray();
		return at.size() == 2 ? QRect(at[0].toInt() - 110, at[1].toInt() + 10, 220, 140) : QRect();
	};
	/* OCR reads the cedilla or not. */
	const QStringList items{"Fran", "English", "System language"};
	const QString text = readMainWindowUntil(*home_, items, list);
	QVERIFY2(showsWords(text, items), qPrintable(text));
	/* English picked: the list closes, the screens stay in English. */
	const QRect part = list();
	const QRect english = findShotWord(QImage(home_->takePicture()).copy(part), "English");
	QVERIFY(!english.isEmpty());
	QVERIFY(clickInWindow(mainTitle, QJsonArray{part.x() + english.center().x(),
						    part.y() + english.center().y()}));
	QTRY_VERIFY_WITH_TIMEOUT(!home_->lastProbe("settings").value("languageOpen").toBool(), stepMs);
	const QString chosen = readMainWindowUntil(*home_, {"English"}, [&] { return boxAround(language(), {220, 40}); });
	QVERIFY2(showsWords(chosen, {"English"}) && !chosen.contains("System"), qPrintable(chosen));
}

/* The managed settings as the service names them: each key beside its
 * value. */
void TestFreshInstall::managedSettingsInWords()
{
	/* The calls' section comes just before: the wheel brings it up on
	 * the probe's word, then pictures show the next. */
	QVERIFY(wheelSettingsTo(*home_, mainTitle, overPage, "dnd", 0, 300));
	const QPoint managed = scrollTo("Managed");
	QVERIFY(managed.x() >= 0);
	const QStringList words{"Managed settings", "sip.transport"};
	const QString text = readMainWindowUntil(*home_, words);
	QVERIFY2(showsWords(text, words) && !text.contains("Connection to the phone system"),
		 qPrintable(text));
}

void TestFreshInstall::cleanupTestCase()
{
	program_.reset();
	home_.reset();
	desktop_.reset();
	server_.reset();
	noBrowser_.reset();
}

QTEST_MAIN(TestFreshInstall)
#include "tst_freshinstall_itest.moc"
