// The program's file dialogs, opened in the real program as a person
// opens them, on the machine as the set-up script leaves it: the program
// on an X server of its own (no desktop, so Qt draws its own dialog from
// the QML modules installed), activated by the local service and signed
// in to its Sulvan account. Voicemail › Greetings › "Choose a file…" (in
// the light theme) and Messages › paperclip › "Photo or file" (in the dark
// one) each show their dialog: the greeting's in the user's home folder,
// the chosen row, the path bar and the open filter list readable in the
// picture of the window, the first row whole under the path bar, its time
// written as the lists write one, the filter named whole; it closes with
// Escape, and the program lives on, and ends on Ctrl+C without a word
// about them. A
// QML module that the dialogs need and the set-up does not install ends
// the program there.
#include "demo.h"
#include "desktop_services.h"
#include "ink_contrast.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

QJsonObject smsPage(const ProgramHome &home)
{
	return home.lastProbe("sms").value("page").toObject();
}

/* A reported box [x, y, width, height] as a rectangle; empty for none. */
QRect rectOf(const QJsonValue &box)
{
	const QJsonArray b = box.toArray();
	return b.size() == 4 ? QRect(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt()) : QRect();
}

/* How well the part of a picture of the window reads; 0 for no part. */
double readability(const QImage &shot, const QRect &part)
{
	return part.isEmpty() ? 0 : inkContrast(shot.copy(part.adjusted(2, 2, -2, -2)));
}

} // namespace

class TestFileDialogs : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void greetingFromAFile();
	void attachmentFromAFile();
	void endsQuietlyAfterThem();
	void cleanupTestCase();

private:
	/* The dialog of that title shows, readable, closes with Escape, and
	 * leaves the program running with the words of its page on screen. */
	void dialogShowsAndCloses(const QString &title, const QString &filter, const QString &page);

	QTemporaryDir serviceDir_;
	QTemporaryDir userHome_;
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
	/* The user's home, with a folder that the greeting's dialog lists,
	 * last changed yesterday evening. */
	QVERIFY(QDir(userHome_.path()).mkpath("Ringtones"));
	/* And in it a greeting recorded elsewhere. */
	QFile greeting(userHome_.filePath("Ringtones/welcome.wav"));
	QVERIFY(greeting.open(QIODevice::WriteOnly));
	const std::string tone = svc::wav_tone(8000, 1, 3000);
	QVERIFY(greeting.write(tone.data(), qint64(tone.size())) == qint64(tone.size()));
	greeting.close();
	const QDateTime changed(QDate::currentDate().addDays(-1), QTime(17, 55));
	const struct timespec times[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
	QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(userHome_.filePath("Ringtones")).constData(),
			     times, 0),
		 0);
	home_->setVariable("HOME", userHome_.path());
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
	home_->useService(service_.url(), service_.ca_file());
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

	/* The drawn dialog: its parts where they read. */
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("file-dialog").value("title").toString() == title, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!rectOf(home_->lastProbe("file-dialog").value("current")).isEmpty(), stepMs);
	const QJsonObject parts = home_->lastProbe("file-dialog");
	const QRect pathBar = rectOf(parts.value("pathBar"));
	const QRect firstRow = rectOf(parts.value("firstRow"));
	const QRect list = rectOf(parts.value("list"));
	QVERIFY2(firstRow.top() >= pathBar.bottom() && list.contains(firstRow),
		 qPrintable(QJsonDocument(parts).toJson()));
	QCOMPARE(parts.value("filterText").toString(), filter);
	const QImage shot(home_->takePicture());
	QVERIFY(!shot.isNull());
	for (const char *part : {"current", "pathBar"})
		QVERIFY2(readability(shot, rectOf(parts.value(part))) >= 4.5,
			 qPrintable(QStringLiteral("%1: %2").arg(part).arg(readability(shot, rectOf(parts.value(part))))));

	/* The filter list, opened: its item reads. */
	QVERIFY(clickInWindow(mainTitle, parts.value("filter")));
	QTRY_VERIFY_WITH_TIMEOUT(!rectOf(home_->lastProbe("file-dialog").value("filterList")).isEmpty(), stepMs);
	const QRect filters = rectOf(home_->lastProbe("file-dialog").value("filterList"));
	double filterReads = 0;
	QTRY_VERIFY2_WITH_TIMEOUT((filterReads = readability(QImage(home_->takePicture()), filters)) >= 4.5,
				  qPrintable(QString::number(filterReads)), stepMs);
	QVERIFY(keyInWindow(mainTitle, "Escape"));
	QTRY_VERIFY_WITH_TIMEOUT(rectOf(home_->lastProbe("file-dialog").value("filterList")).isEmpty(), stepMs);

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
	/* In the user's home folder, not the program's working folder. */
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("file-dialog").value("folder").toString(),
				  QUrl::fromLocalFile(userHome_.path()).toString(), stepMs);
	const QString listed = readMainWindowUntil(*home_, {"Ringtones"});
	QVERIFY2(showsWords(listed, {"Ringtones"}), qPrintable(listed));
	/* Its time as the voicemail's and the history's lists write one,
	 * not in the locale's own form ("5:55 P.M."). */
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("file-dialog").value("firstRowTime").toString(),
				  QString("Yesterday, 5:55 PM"), stepMs);
	dialogShowsAndCloses("Choose a greeting", "WAV audio", "Greetings");

	/* Opened again: "Open" on the folder highlighted goes into it, where
	 * its one file is highlighted; the next "Open" takes that file. */
	QVERIFY(clickInWindow(mainTitle, QJsonArray{choose.x(), choose.y()}));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("file-dialog").value("open").isArray(), stepMs);
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("file-dialog").value("open")));
	QTRY_VERIFY_WITH_TIMEOUT(home_->lastProbe("file-dialog").value("folder").toString().endsWith("/Ringtones"),
				 stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!rectOf(home_->lastProbe("file-dialog").value("current")).isEmpty(), stepMs);
	const QString inFolder = readMainWindowUntil(*home_, {"welcome.wav"});
	QVERIFY2(showsWords(inFolder, {"welcome.wav"}), qPrintable(inFolder));
	QVERIFY(clickInWindow(mainTitle, home_->lastProbe("file-dialog").value("open")));
	QTRY_COMPARE_WITH_TIMEOUT(home_->lastProbe("voicemail-page").value("draft").toString(), QString("ready"),
				  stepMs);
}

void TestFileDialogs::attachmentFromAFile()
{
	QVERIFY(desktop_->tell("scheme 1"));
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

/* Ctrl+C once the dialogs were used: the program ends as it should, and
 * says nothing of them on its way out. */
void TestFileDialogs::endsQuietlyAfterThem()
{
	QProcess &process = program_->process();
	QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
	QVERIFY(process.waitForFinished(startMs));
	QCOMPARE(process.exitStatus(), QProcess::NormalExit);
	const QByteArray said = program_->errors() + process.readAllStandardError();
	QVERIFY2(!said.contains("FileChooser") && !said.contains("TypeError"), said.constData());
}

void TestFileDialogs::cleanupTestCase()
{
	program_.reset();
	home_.reset();
	desktop_.reset();
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs_itest.moc"
