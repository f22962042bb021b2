// The first run of a fresh install, end to end: the real program on an X
// server of its own (Xvfb) inside a private session bus with the tests'
// desktop services, an empty home, the local service over HTTPS in this
// process and a real SIP server (Kamailio). The person chooses activation
// by the service, the code appears, the administrator claims it at the
// service, the window leaves the setup screen and the two lines that the
// service gives register at the SIP server; the audio assistant is then
// offered once and put away with "Later". At each step the probe
// reports what shows, and a picture of the window is read back: its words
// with OCR, the code's tiles glyph by glyph (see shot_glyph.h).
#include "demo.h"
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"
#include "shot_glyph.h"
#include "shot_text.h"
#include "sipp.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;

/* The code's tiles: bold monospace glyphs 34 pixels high. A face is
 * told when its best candidate covers most of its ink and clearly leads
 * the next one. */
const char codeLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char codeDigits[] = "0123456789";
constexpr int glyphPixels = 34;
constexpr double minScore = 0.6;
constexpr double minLead = 0.05;
/* The rail of the window: 76 pixels wide along its left edge. */
constexpr int railWidth = 76;

struct Line {
	const char *id, *user, *password, *name;
};
const Line lines[] = {
	{"demo-1", "alice", "alice-secret", "Alice Martin"},
	{"demo-2", "support", "support-secret", "Support (Demo Inc.)"},
};
const KamailioUser caller{"caller", "caller-secret"};

/* The "accounts" of the service's configuration: the two lines at the
 * SIP server behind proxy. */
std::string accounts(const std::string &proxy)
{
	std::string out;
	int n = 0;
	for (const Line &l : lines)
		out += std::string(out.empty() ? "[" : ",") + "{\"line_id\":\"" + l.id +
		       "\",\"username\":\"" + l.user +
		       "\",\"domain\":\"127.0.0.1\",\"proxy\":\"" + proxy +
		       "\",\"transport\":\"udp\",\"password\":\"" + l.password +
		       "\",\"line\":" + std::to_string(++n) +
		       ",\"display_name\":\"" + l.name + "\"}";
	return out + "]";
}

QString readRail(const QImage &shot)
{
	return readShotText(shot, QRect(0, 0, railWidth, shot.height()));
}

QRect box(const QJsonValue &v)
{
	const QJsonArray a = v.toArray();
	return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt())
			     : QRect();
}

/* The code as a picture shows it on its tiles, told face by face by
 * its pixels: a letter's face among the letters, a digit's among the
 * digits; a dash stands as it is (it has no face, only a bar). "?" for a
 * face that matches no candidate clearly. */
QString readCode(const QImage &shot, const QString &code, const QJsonArray &faces)
{
	QFont font("monospace");
	font.setBold(true);
	font.setPixelSize(glyphPixels);
	QString shown;
	for (qsizetype i = 0; i < code.size() && i < faces.size(); ++i) {
		const QChar c = code[i];
		if (c == '-') {
			shown += c;
			continue;
		}
		const GlyphMatch m = matchGlyph(shot, box(faces[i]), font,
						c.isDigit() ? codeDigits : codeLetters);
		shown += m.score >= minScore && m.score - m.runnerUp >= minLead ? m.best : QChar('?');
	}
	return shown;
}

/* A real click at a point of the main window, as its probes give it. */
bool clickInWindow(const QJsonValue &at)
{
	const QJsonArray xy = at.toArray();
	return xy.size() == 2 &&
	       QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name",
					     "^Sulvan Ilo$", "mousemove", "--window", "%1",
					     QString::number(xy[0].toInt()),
					     QString::number(xy[1].toInt()), "click", "1"}) == 0;
}

/* The standalone local service with its demo data, as `scripts/dev.sh run`
 * starts it: on a port of its own, keeping its state in a file. */
class DemoService
{
public:
	DemoService(int port, const QString &dir, const QString &state)
	{
		service_.setProgram(SVILO_SERVICE);
		service_.setArguments({"--port", QString::number(port), "--dir", dir, "--state", state});
		service_.start();
	}
	~DemoService()
	{
		service_.terminate();
		service_.waitForFinished(10000);
	}
	/* Its CA file once it serves; empty when it doesn't start. */
	QString caFile()
	{
		for (int i = 0; i < 100 && service_.state() != QProcess::NotRunning; ++i) {
			output_ += service_.readAllStandardOutput();
			for (const QByteArray &line : output_.split('\n'))
				if (line.startsWith("ca_file "))
					return QString::fromUtf8(line.mid(8));
			service_.waitForReadyRead(200);
		}
		return {};
	}

private:
	QProcess service_;
	QByteArray output_;
};

int freeTcpPort()
{
	QTcpServer probe;
	return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool fileHolds(const QString &path, const QByteArray &text)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

} // namespace

class TestFirstRunIntegration : public QObject
{
	Q_OBJECT

private slots:
	void fromAnEmptyHomeToRegisteredLines();
	void restartsKeepTheComputerActivatedAndItsSettings();
};

namespace {

/* Pictures of the main window until read() on one gives a text that
 * satisfies ok (the window may still be settling); the last text. */
QString readUntil(const ProgramHome &home, const std::function<QString(const QImage &)> &read,
		  const std::function<bool(const QString &)> &ok)
{
	return readPicturesUntil([&home] { return home.takePicture(); }, read, ok);
}

} // namespace

void TestFirstRunIntegration::fromAnEmptyHomeToRegisteredLines()
{
	Kamailio sip({{lines[0].user, lines[0].password},
		      {lines[1].user, lines[1].password}, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());

	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	service.provisioning().set_accounts(accounts(sip.proxy()));

	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home(ProgramHome::Setup::Empty);
	home.setVariable("SV_PROV_URL", QString::fromStdString(service.url()));
	home.setVariable("SVILO_CA_FILE", QString::fromStdString(service.ca_file()));
	/* A desktop in English: the screens' texts as the checks read them. */
	home.setVariable("LANG", "en_CA.UTF-8");
	Program program(home, {});

	/* A fresh install shows the setup screen with its choice. */
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice ") > 0, startMs);
	QCOMPARE(home.lastProbe("setup").value("visible").toBool(), true);
	const auto welcomes = [](const QString &text) {
		return text.contains("Welcome to Sulvan Ilo") && text.contains("Activate with Sulvan");
	};
	const QString choice = readUntil(home, readWholeShot, welcomes);
	QVERIFY2(welcomes(choice), qPrintable(choice));

	/* Activation by the service: the code that the service handed out
	 * shows on the tiles. */
	QVERIFY(home.runCommand("chooseManaged"));
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("code-tiles").value("code").toString().isEmpty(),
				 stepMs);
	const QJsonObject tiles = home.lastProbe("code-tiles");
	const QString code = tiles.value("code").toString();
	QVERIFY(!service.provisioning().codes().empty());
	QCOMPARE(code, QString::fromStdString(service.provisioning().codes().back()));
	QCOMPARE(tiles.value("faces").toArray().size(), code.size());
	/* The tiles turn in one after the other: the faces' places of the
	 * latest probe record, which follows the turn. */
	const QString shownCode = readUntil(
		home,
		[&](const QImage &shot) {
			return readCode(shot, code, home.lastProbe("code-tiles").value("faces").toArray());
		},
		[&](const QString &text) { return text == code; });
	QCOMPARE(shownCode, code);
	const auto codePanel = [](const QString &text) {
		return text.contains("Activation code") && text.contains("New code in");
	};
	const QString panel = readUntil(home, readWholeShot, codePanel);
	QVERIFY2(codePanel(panel), qPrintable(panel));

	/* The administrator links the code to the user's lines: the window
	 * leaves the setup screen for the shell. */
	QVERIFY(service.provisioning().claim(code.toStdString()));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("setup").value("visible") == QJsonValue(false),
				 stepMs);

	/* Both lines register: the line dot says so, and the SIP server
	 * relays a request for each line's address to this computer. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), stepMs);
	QCOMPARE(home.lastProbe("line-dot").value("label").toString(), QString("Online"));

	/* The phone is ready for the first time: the audio assistant is
	 * offered, and "Later" puts it away for good. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("audio-assistant").value("step").toInt(), 1, stepMs);
	const auto offers = [](const QString &text) {
		return text.contains("Audio setup") && text.contains("Speaker");
	};
	const QString offer = readUntil(home, readWholeShot, offers);
	QVERIFY2(offers(offer), qPrintable(offer));
	QCOMPARE(home.count("audio setup: offered"), 1);
	QVERIFY(clickInWindow(home.lastProbe("audio-assistant").value("later")));
	const QString after = readUntil(home, readWholeShot, [](const QString &text) {
		return !text.contains("Audio setup");
	});
	QVERIFY2(!after.contains("Audio setup"), qPrintable(after));

	/* The shell shows, its rail on line. */
	const QString shell = readUntil(home, readRail, [](const QString &text) {
		return text.contains("Keypad") && text.contains("Settings") && text.contains("Online");
	});
	QVERIFY2(shell.contains("Keypad") && shell.contains("Settings") && shell.contains("Online"),
		 qPrintable(shell));
	for (const Line &l : lines) {
		Sipp ask("options_aor.xml", free_udp_port(),
			 {"-s", l.user, "-key", "caller", caller.name, "-au", caller.name,
			  "-ap", caller.password, "-m", "1"},
			 "127.0.0.1:" + std::to_string(sip.port()));
		QVERIFY2(ask.wait(std::chrono::seconds(30)) == 0,
			 (ask.output() + sip.log()).c_str());
	}
}

/* The demo service and the program both start again, twice, with the same
 * home: the computer is still activated (no revocation, no new pairing)
 * and the settings the user changed are still in force. */
void TestFirstRunIntegration::restartsKeepTheComputerActivatedAndItsSettings()
{
	QTemporaryDir serviceDir;
	const QString state = serviceDir.path() + "/state.json";
	const int port = freeTcpPort();
	QVERIFY(port > 0);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home(ProgramHome::Setup::Empty);
	/* The audio assistant's offer of a first start already made: it would
	 * cover the window where a SIP server on the demo's port lets the
	 * lines register. */
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	home.setVariable("SV_PROV_URL", QString("https://127.0.0.1:%1").arg(port));
	home.setVariable("LANG", "en_CA.UTF-8");
	const QString coreConfig = home.logs() + "/../core/prov/config.json";

	for (int run = 0; run < 3; ++run) {
		DemoService service(port, serviceDir.path(), state);
		const QString ca = service.caFile();
		QVERIFY2(!ca.isEmpty(), "the demo service did not start");
		home.setVariable("SVILO_CA_FILE", ca);
		const int revokedBefore = home.count("\"ev\":\"prov.revoked\"");
		const int activeBefore = home.count("\"state\":\"active\"");
		Program program(home, {});
		QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == run + 1, startMs);
		if (run == 0) {
			/* The first run activates the computer (the demo claims its
			 * code at once) and the user picks French and a quiet hour. */
			QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice ") > 0, startMs);
			QVERIFY(home.runCommand("chooseManaged"));
			QTRY_VERIFY_WITH_TIMEOUT(home.count("\"state\":\"active\"") > activeBefore, stepMs);
			QVERIFY(home.runCommand(R"(core settings.set {"key":"ui.language","value":"fr"})"));
			QVERIFY(home.runCommand(R"(core settings.set {"key":"dnd.start","value":"21:30"})"));
			/* The service took both, and the computer has the
			 * configuration that holds them. */
			QTRY_VERIFY_WITH_TIMEOUT(fileHolds(state, "\"21:30\"") && fileHolds(state, "\"fr\""),
						 stepMs);
			QTRY_VERIFY_WITH_TIMEOUT(fileHolds(coreConfig, "\"21:30\""), stepMs);
		} else {
			QTRY_VERIFY_WITH_TIMEOUT(home.count("\"state\":\"active\"") > activeBefore, stepMs);
		}
		QTRY_VERIFY_WITH_TIMEOUT(fileHolds(coreConfig, "\"21:30\"") && fileHolds(coreConfig, "\"fr\""),
					 stepMs);
		QCOMPARE(home.count("\"ev\":\"prov.revoked\""), revokedBefore);
		/* The window follows the state it logged: the setup screen
		 * goes, or never shows. */
		QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("setup").value("visible").toBool(), false,
					  stepMs);
		/* The window shows French. */
		const QString rail = readUntil(home, readRail,
					      [](const QString &text) { return text.contains("Clavier"); });
		QVERIFY2(rail.contains("Clavier"), qPrintable(rail));
	}
}

QTEST_MAIN(TestFirstRunIntegration)
#include "tst_firstrun_itest.moc"
