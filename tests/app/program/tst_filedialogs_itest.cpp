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
#include "program_screen.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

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
	/* The dialog of that title shows, closes with Escape, and leaves the
	 * program running with the words of its page on screen. */
	void dialogShowsAndCloses(const QString &title, const QString &filter, const QString &page);

	QTemporaryDir serviceDir_;
	svc::Service service_;
	std::unique_ptr<DesktopServices> desktop_;
	std::unique_ptr<ProgramHome> home_;
	std::unique_ptr<Program> program_;
};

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

void TestFileDialogs::dialogShowsAndCloses(const QString &title, const QString &filter,
					   const QString &page)
{
	const QString shown = readMainWindowUntil(*home_, {title, filter});
	QVERIFY2(showsWords(shown, {title, filter}), qPrintable(shown));
	QCOMPARE(program_->process().state(), QProcess::Running);

	QVERIFY(keyInWindow(mainTitle, "Escape"));
	const QString closed = readPicturesUntil(
		[this] { return home_->takePicture(); }, readWholeShot,
		[&](const QString &text) {
			return !text.contains(title, Qt::CaseInsensitive) && showsWords(text, {page});
		});
	QVERIFY2(!closed.contains(title, Qt::CaseInsensitive) && showsWords(closed, {page}),
		 qPrintable(closed));
	QCOMPARE(program_->process().state(), QProcess::Running);
	QCOMPARE(home_->count("Failed to load non-native FileDialog"), 0);
}

void TestFileDialogs::greetingFromAFile()
{
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("voicemail").value("nav").isArray(), startMs);
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("voicemail").value("nav")));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("voicemail-page").value("greetingsTab").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("voicemail-page").value("greetingsTab")));
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("voicemail-page").value("tab").toInt(), 1, stepMs);

	const QPoint choose = findInMainWindow(*home_, "Choose");
	QVERIFY2(choose.x() >= 0, "no \"Choose a file…\" on the greetings tab");
	QVERIFY(clickInWindow(mainTitle, QJsonArray{choose.x(), choose.y()}));
	dialogShowsAndCloses("Choose a greeting", "WAV audio", "Greetings");
}

void TestFileDialogs::attachmentFromAFile()
{
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("enabled").toBool(), startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("sms").value("messagesNav").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("sms").value("messagesNav")));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("chat").value("first").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("chat").value("first")));
	QTRY_VERIFY_WITH_TIMEOUT(!home_->lastProbe("sms").value("open").toString().isEmpty(), stepMs);

	/* The paperclip's menu, then its "Photo or file". */
	QTRY_VERIFY_WITH_TIMEOUT(smsPage(*home_).value("attach").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, smsPage(*home_).value("attach")));
	QTRY_VERIFY_WITH_TIMEOUT(smsPage(*home_).value("attachMenu").toObject().value("file").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, smsPage(*home_).value("attachMenu").toObject().value("file")));
	dialogShowsAndCloses("Attach pictures", "Pictures and media", "Messages");
	QCOMPARE(smsPage(*home_).value("staged").toInt(), 0);
}

void TestFileDialogs::cleanupTestCase()
{
	program_.reset();
	home_.reset();
	desktop_.reset();
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs_itest.moc"
