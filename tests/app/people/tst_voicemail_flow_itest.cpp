// The voicemail page in the real program on an X server of its own, inside
// a private session bus with the tests' desktop services, the local
// service over HTTPS in this process and the core's audio in files. Once
// the device is activated the rail offers the page; a real click opens
// it, the message plays and its position moves, and "Keep" and "Delete"
// (after its question) reach the service. Pictures of the window are read
// back at each step.
#include "demo.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"
#include "shot_text.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

/* A real click of the first mouse button at a point of the main window. */
bool clickAt(const QJsonValue &pos)
{
	const QJsonArray xy = pos.toArray();
	if (xy.size() != 2)
		return false;
	return QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name", mainTitle,
					     "mousemove", "--window", "%1",
					     QString::number(xy[0].toInt()), QString::number(xy[1].toInt()),
					     "click", "1"}) == 0;
}

/* Pictures of the window until one shows all the words; the last text. */
QString readUntil(const ProgramHome &home, const QStringList &words)
{
	return readMainWindowUntil(home, words, QRect(), Qt::CaseSensitive);
}

} // namespace

class TestVoicemailFlow : public QObject
{
	Q_OBJECT

private slots:
	void openPlayKeepAndDelete();
};

void TestVoicemailFlow::openPlayKeepAndDelete()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	service.voicemail().add_message("c0de-0003", "5145550100", svc::wav_tone(8000, 1, 20000), 1,
					"Anne Roy");

	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home(ProgramHome::Setup::Empty);
	/* The audio assistant's offer of a first start already made: it would
	 * cover the window where a SIP server on the demo's port lets the
	 * lines register. */
	QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat)
		.setValue("audio/assistant_offered", true);
	home.setVariable("SV_PROV_URL", QString::fromStdString(service.url()));
	home.setVariable("SVILO_CA_FILE", QString::fromStdString(service.ca_file()));
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("SVILO_AUDIO_PLAYER", serviceDir.filePath("played.wav"));
	home.setVariable("LANG", "en_CA.UTF-8");
	Program program(home, {});

	/* Activation by the service: the administrator claims the code. */
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice ") > 0, startMs);
	QVERIFY(home.runCommand("chooseManaged"));
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("code-tiles").value("code").toString().isEmpty(), stepMs);
	QVERIFY(service.provisioning().claim(home.lastProbe("code-tiles").value("code").toString().toStdString()));

	/* The message list arrives and the rail offers the page. */
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("voicemail").value("nav").isArray(), stepMs);
	QVERIFY(clickAt(home.lastProbe("voicemail").value("nav")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("count").toInt(), 3, stepMs);
	const QString page = readUntil(home, {"Voicemail", "Greetings", "Anne Roy"});
	QVERIFY2(page.contains("Anne Roy") && page.contains("Greetings"), qPrintable(page));

	/* Played: the position moves on. */
	const auto rowOf = [&home](const QString &id) {
		for (const QJsonValue &r : home.lastProbe("voicemail-page").value("rows").toArray())
			if (r.toObject().value("id").toString() == id)
				return r.toObject();
		return QJsonObject();
	};
	QTRY_VERIFY_WITH_TIMEOUT(rowOf("c0de-0003").value("play").isArray(), stepMs);
	QVERIFY(clickAt(rowOf("c0de-0003").value("play")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("playing").toString(),
				  QString("c0de-0003"), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("position").toInt() >= 1000, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(rowOf("c0de-0003").value("seek").isArray(), stepMs);
	QVERIFY(service.routes().count("PATCH", "/v1/voicemail/messages/*") >= 1);
	const QString playing = readUntil(home, {"Anne Roy", "/ 0:20"});
	QVERIFY2(playing.contains("/ 0:20"), qPrintable(playing));

	/* Kept, then deleted after its question. */
	QVERIFY(clickAt(rowOf("c0de-0003").value("save")));
	QTRY_VERIFY_WITH_TIMEOUT(service.routes().count("PATCH", "/v1/voicemail/messages/*") >= 2, stepMs);
	QVERIFY(clickAt(rowOf("c0de-0003").value("del")));
	QTRY_VERIFY_WITH_TIMEOUT(rowOf("c0de-0003").value("confirm").isArray(), stepMs);
	const QString asked = readUntil(home, {"Delete this message?"});
	QVERIFY2(asked.contains("Delete this message?"), qPrintable(asked));
	QVERIFY(clickAt(rowOf("c0de-0003").value("confirm")));
	QTRY_COMPARE_WITH_TIMEOUT(service.routes().count("DELETE", "/v1/voicemail/messages/*"), size_t(1),
				  stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("count").toInt(), 2, stepMs);
	QCOMPARE(home.lastProbe("voicemail-page").value("playing").toString(), QString());
}

QTEST_MAIN(TestVoicemailFlow)
#include "tst_voicemail_flow_itest.moc"
