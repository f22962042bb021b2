// The program's file dialogs, opened in the real program as a person
// opens them, on the machine as the set-up script leaves it: the program
// on an X server of its own (no desktop, so Qt draws its own dialog from
// the QML modules installed), activated by the local service and signed
// in to its Sulvan account. Voicemail › Greetings › "Choose a file…" and
// Messages › paperclip › "Photo or file" each show their dialog, which
// closes with Escape, and the program lives on. A QML module that the
// dialogs need and the set-up does not install ends the program there.
#include "demo.h"
#include "desktop_services.h"
#include "program_run.h"
#include "service.h"
#include "shot_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
constexpr int readTries = 10;

/* The main window's X id; empty when it is not mapped. */
QString mainWindow()
{
	QProcess search;
	search.start("xdotool", {"search", "--onlyvisible", "--name", "^Sulvan Ilo$"});
	search.waitForFinished(10000);
	return QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
}

/* A real click of the first button at a point of the main window. */
bool clickAt(const QPoint &at)
{
	const QString window = mainWindow();
	return !window.isEmpty() &&
	       QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
					     QString::number(at.y()), "click", "1"}) == 0;
}

/* The same at a position [x, y] that a probe reported. */
bool clickAt(const QJsonValue &pos)
{
	const QJsonArray p = pos.toArray();
	return p.size() == 2 && clickAt(QPoint(p[0].toInt(), p[1].toInt()));
}

bool pressKey(const char *key)
{
	const QString window = mainWindow();
	return !window.isEmpty() &&
	       QProcess::execute("xdotool", {"windowfocus", "--sync", window}) == 0 &&
	       QProcess::execute("xdotool", {"key", key}) == 0;
}

QJsonObject smsPage(const ProgramHome &home)
{
	return home.lastProbe("sms").value("page").toObject();
}

} // namespace

class TestFileDialogs : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void greetingFromAFile();
	void attachmentFromAFile();
	void cleanupTestCase();

private:
	/* Pictures of the window until one shows (or, with shown false, no
	 * longer shows) every word; the text of the last picture read, which
	 * is kept in the temporary folder under keepAs when given. */
	QString readUntil(const QStringList &words, bool shown = true, const QString &keepAs = {});
	/* Where a picture of the window shows the word: its centre, or (-1,
	 * -1) when none of a few pictures shows it. */
	QPoint findWord(const QString &word);
	void verifyAlive();

	QTemporaryDir serviceDir_;
	svc::Service service_;
	std::unique_ptr<DesktopServices> desktop_;
	std::unique_ptr<ProgramHome> home_;
	std::unique_ptr<Program> program_;
};

QString TestFileDialogs::readUntil(const QStringList &words, bool shown, const QString &keepAs)
{
	QString text;
	for (int i = 0; i < readTries; ++i) {
		const QString shot = home_->takePicture();
		if (!shot.isEmpty()) {
			const QImage picture(shot);
			if (!keepAs.isEmpty())
				picture.save(QDir::temp().filePath(keepAs));
			text = readShotText(picture, picture.rect());
			const bool all = std::all_of(words.begin(), words.end(),
						     [&](const QString &w) { return text.contains(w); });
			const bool none = std::none_of(words.begin(), words.end(),
						       [&](const QString &w) { return text.contains(w); });
			if (shown ? all : none)
				break;
		}
		QTest::qWait(500);
	}
	return text;
}

QPoint TestFileDialogs::findWord(const QString &word)
{
	for (int i = 0; i < readTries; ++i) {
		const QString shot = home_->takePicture();
		const QRect box = shot.isEmpty() ? QRect() : findShotWord(QImage(shot), word);
		if (!box.isEmpty())
			return box.center();
		QTest::qWait(500);
	}
	return {-1, -1};
}

void TestFileDialogs::verifyAlive()
{
	QCOMPARE(program_->process().state(), QProcess::Running);
	QCOMPARE(home_->count("Failed to load non-native FileDialog"), 0);
}

void TestFileDialogs::initTestCase()
{
	QVERIFY(service_.start(serviceDir_.path().toStdString()));
	svc::load_demo(service_);
	service_.provisioning().set_auto_claim(false);
	desktop_ = std::make_unique<DesktopServices>();
	QVERIFY(desktop_->ready());

	home_ = std::make_unique<ProgramHome>(ProgramHome::Setup::Empty);
	/* The audio assistant's first offer already made: it would cover the
	 * window once the demo lines register. */
	QSettings(home_->config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	/* Signed in to the Sulvan account by an earlier run. */
	const QString core = QFileInfo(home_->logs()).dir().filePath("core");
	QVERIFY(QDir().mkpath(core));
	QFile iam(core + "/iam.json");
	QVERIFY(iam.open(QIODevice::WriteOnly));
	iam.write(QByteArray("{\"refresh_token\":\"") + service_.identity().issue_refresh_token().c_str() +
		  "\",\"email\":\"ada@example.com\"}");
	iam.close();
	const QString url = QString::fromStdString(service_.url());
	home_->setVariable("SV_PROV_URL", url);
	home_->setVariable("SVILO_CA_FILE", QString::fromStdString(service_.ca_file()));
	home_->setVariable("SVILO_IAM_URL", url);
	home_->setVariable("SVILO_SMS_API_URL", url);
	home_->setVariable("SVILO_SMS_MMS_URL", url + "/client/chat-mms-send.php");
	home_->setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home_->setVariable("LANG", "en_CA.UTF-8");
	program_ = std::make_unique<Program>(*home_, QStringList());

	/* Activated by the service: the administrator claims the code. */
	QTRY_VERIFY_WITH_TIMEOUT(home_->count("probe setup-choice ") > 0, startMs);
	QVERIFY(home_->runCommand("chooseManaged"));
	QTRY_VERIFY_WITH_TIMEOUT(!home_->lastProbe("code-tiles").value("code").toString().isEmpty(), stepMs);
	QVERIFY(service_.provisioning().claim(
		home_->lastProbe("code-tiles").value("code").toString().toStdString()));
}

void TestFileDialogs::greetingFromAFile()
{
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("voicemail").value("nav").isArray(), startMs);
	QVERIFY(clickAt(home_->lastProbe("voicemail").value("nav")));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("voicemail-page").value("greetingsTab").isArray(), stepMs);
	QVERIFY(clickAt(home_->lastProbe("voicemail-page").value("greetingsTab")));
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("voicemail-page").value("tab").toInt(), 1, stepMs);

	const QPoint choose = findWord("Choose");
	QVERIFY2(choose.x() >= 0, "no \"Choose a file…\" on the greetings tab");
	QVERIFY(clickAt(choose));
	const QString shown = readUntil({"Choose a greeting", "WAV audio"}, true,
						"filedialog-greeting.png");
	QVERIFY2(shown.contains("Choose a greeting"), qPrintable(shown));
	verifyAlive();

	QVERIFY(pressKey("Escape"));
	const QString closed = readUntil({"Choose a greeting"}, false);
	QVERIFY2(!closed.contains("Choose a greeting") && closed.contains("Greetings"), qPrintable(closed));
	verifyAlive();
}

void TestFileDialogs::attachmentFromAFile()
{
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("enabled").toBool(), startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("messagesNav").isArray(), stepMs);
	QVERIFY(clickAt(home_->lastProbe("sms").value("messagesNav")));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("chat").value("first").isArray(), stepMs);
	QVERIFY(clickAt(home_->lastProbe("chat").value("first")));
	QTRY_VERIFY_WITH_TIMEOUT(!home_->lastProbe("sms").value("open").toString().isEmpty(), stepMs);

	/* The paperclip's menu, then its "Photo or file". */
	QTRY_VERIFY_WITH_TIMEOUT(smsPage(*home_).value("attach").isArray(), stepMs);
	QVERIFY(clickAt(smsPage(*home_).value("attach")));
	QTRY_VERIFY_WITH_TIMEOUT(smsPage(*home_).value("attachMenu").toObject().value("file").isArray(), stepMs);
	QVERIFY(clickAt(smsPage(*home_).value("attachMenu").toObject().value("file")));
	const QString shown = readUntil({"Attach pictures", "Pictures and media"}, true,
						"filedialog-attachment.png");
	QVERIFY2(shown.contains("Attach pictures"), qPrintable(shown));
	verifyAlive();

	QVERIFY(pressKey("Escape"));
	const QString closed = readUntil({"Attach pictures"}, false);
	QVERIFY2(!closed.contains("Attach pictures"), qPrintable(closed));
	QCOMPARE(smsPage(*home_).value("staged").toInt(), 0);
	verifyAlive();
}

void TestFileDialogs::cleanupTestCase()
{
	program_.reset();
	home_.reset();
	desktop_.reset();
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs_itest.moc"
