// The voicemail page in the real program on an X server of its own, inside
// a private session bus with the tests' desktop services, the local
// service over HTTPS in this process and the core's audio in files. Once
// the device is activated the rail offers the page; a real click opens
// it, the message plays and its position moves, and "Keep" and "Delete"
// (after its question) reach the service. With the lines at a SIP server of
// the test's own, which tells them the mailbox's counts, a message played
// is no longer counted new at once, before the server tells it. Pictures
// of the window are read back at each step.
#include "demo.h"
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"
#include "shot_text.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

/* Real clicks of the first mouse button (one by default, or a double
 * click) at a point of the main window, the pointer brought there as a
 * hand brings it (see clickInWindow). */
bool clickAt(const QJsonValue &pos, const QStringList &click = {"click", "1"})
{
	const QJsonArray xy = pos.toArray();
	return xy.size() == 2 && QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name",
							       mainTitle}) == 0 &&
	       pointInWindow(mainTitle, pos) &&
	       QProcess::execute("xdotool", click) == 0;
}

/* Pictures of the window until one shows all the words; the last text. */
QString readUntil(const ProgramHome &home, const QStringList &words)
{
	return readMainWindowUntil(home, words, QRect(), Qt::CaseSensitive);
}

/* The program of home, in English, with its audio in files, started on a
 * fresh install and activated by the service: the administrator claims
 * its code. The audio assistant's offer of a first start already made: it
 * would cover the window once the lines register. */
std::unique_ptr<Program> activated(ProgramHome &home, svc::Service &service)
{
	QSettings settings(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
	settings.setValue("audio/assistant_offered", true);
	/* A click that a loaded machine brings late is still the one it
	 * was: what changed under the resting pointer waits for it to
	 * move. */
	settings.setValue("window/click_guard_ms", 3600000);
	settings.sync();
	home.setVariable("SV_PROV_URL", QString::fromStdString(service.url()));
	home.setVariable("SVILO_CA_FILE", QString::fromStdString(service.ca_file()));
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("LANG", "en_CA.UTF-8");
	auto program = std::make_unique<Program>(home, QStringList());
	const auto code = [&home] { return home.lastProbe("code-tiles").value("code").toString(); };
	if (!QTest::qWaitFor([&home] { return home.count("probe setup-choice ") > 0; }, startMs) ||
	    !home.runCommand("chooseManaged") || !QTest::qWaitFor([&] { return !code().isEmpty(); }, stepMs) ||
	    !service.provisioning().claim(code().toStdString()))
		return nullptr;
	return program;
}

} // namespace

class TestVoicemailFlow : public QObject
{
	Q_OBJECT

private slots:
	void openPlayKeepAndDelete();
	void theCountsFollowWhatIsPlayed();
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
	home.setVariable("SVILO_AUDIO_PLAYER", serviceDir.filePath("played.wav"));
	const std::unique_ptr<Program> program = activated(home, service);
	QVERIFY(program);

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
	/* A double click on the trash icon asks, its second click does not
	 * answer the question that came in the icon's place. */
	QVERIFY(clickAt(rowOf("c0de-0003").value("del"), {"click", "--repeat", "2", "--delay", "150", "1"}));
	QTRY_VERIFY_WITH_TIMEOUT(rowOf("c0de-0003").value("confirm").isArray(), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("click-guard").value("ignored").toInt(), 1, stepMs);
	const QString asked = readUntil(home, {"Delete this message?"});
	QVERIFY2(asked.contains("Delete this message?"), qPrintable(asked));
	QCOMPARE(service.routes().count("DELETE", "/v1/voicemail/messages/*"), size_t(0));
	QCOMPARE(home.lastProbe("voicemail-page").value("count").toInt(), 3);
	QVERIFY(clickAt(rowOf("c0de-0003").value("confirm")));
	QTRY_COMPARE_WITH_TIMEOUT(service.routes().count("DELETE", "/v1/voicemail/messages/*"), size_t(1),
				  stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("count").toInt(), 2, stepMs);
	QCOMPARE(home.lastProbe("voicemail-page").value("playing").toString(), QString());
}

/* Two new messages on line 1, as the SIP server tells the line; one played
 * here while the server tells nothing more (its next word may be minutes
 * away): the rail's badge, the page's tab and the keypad count one. */
void TestVoicemailFlow::theCountsFollowWhatIsPlayed()
{
	Kamailio sip(std::vector<KamailioUser>{{"alice", "alice-secret"}, {"support", "support-secret"}});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service, sip.port());
	service.provisioning().set_auto_claim(false);
	service.message_waiting().start(sip.port());

	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home(ProgramHome::Setup::Empty);
	const std::unique_ptr<Program> program = activated(home, service);
	QVERIFY(program);

	/* The server's word: two new messages. Then it says nothing more. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail").value("badge").toInt(), 2, startMs);
	service.message_waiting().set_mailbox(1, "");
	const QString before = readUntil(home, {"2 new voicemails"});
	QVERIFY2(before.contains("2 new voicemails"), qPrintable(before));

	QVERIFY(clickAt(home.lastProbe("voicemail").value("nav")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("count").toInt(), 2, stepMs);
	const QJsonObject first = home.lastProbe("voicemail-page").value("rows").toArray().at(0).toObject();
	QVERIFY(clickAt(first.value("play")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail-page").value("playing").toString(),
				  first.value("id").toString(), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail").value("badge").toInt(), 1, stepMs);
	QCOMPARE(home.lastProbe("voicemail").value("new").toInt(), 1);
	const QString page = readUntil(home, {"Messages (1 new)"});
	QVERIFY2(page.contains("Messages (1 new)"), qPrintable(page));

	QVERIFY(home.runCommand("core voicemail.stop"));
	QVERIFY(clickAt(home.lastProbe("voicemail").value("keypad")));
	const QString keypad = readUntil(home, {"1 new voicemail"});
	QVERIFY2(keypad.contains("1 new voicemail") && !keypad.contains("voicemails"), qPrintable(keypad));
}

QTEST_MAIN(TestVoicemailFlow)
#include "tst_voicemail_flow_itest.moc"
