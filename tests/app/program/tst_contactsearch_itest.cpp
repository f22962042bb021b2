// The contacts search by a number, end to end: the real program on an X
// server of its own (Xvfb) inside a private session bus, its manual line
// registered at a sipp server. A contact saved in the core with a number
// written "+1 (514) 555-0102" is found by the form the list shows,
// "(514) 555-0102", typed with real keys, and by the form the core keeps;
// a number nobody has empties the list under its "no match" line. What the
// window draws is read back from pictures with OCR.
#include "desktop_services.h"
#include "program_run.h"
#include "shot_text.h"
#include "sipp.h"

#include <QJsonArray>
#include <QSettings>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;

void writeLine(const ProgramHome &home, int proxyPort)
{
	QSettings prefs(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
	prefs.setValue("manual/account",
		       QVariantMap{{"uri", "sip:alice@127.0.0.1"},
				   {"auth_user", "alice"},
				   {"password", "alice-secret"},
				   {"proxy", QStringLiteral("sip:127.0.0.1:%1").arg(proxyPort)},
				   {"transport", "udp"},
				   {"display_name", "Alice"}});
}

/* A real click of the first mouse button at a point of the window. */
bool clickAt(const ProgramHome &home, const QJsonValue &pos)
{
	const QJsonArray at = pos.toArray();
	const QJsonObject nav = home.lastProbe("people-nav");
	if (at.size() != 2)
		return false;
	const int x = nav.value("x").toInt() + at[0].toInt();
	const int y = nav.value("y").toInt() + at[1].toInt();
	return QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y),
					     "click", "1"}) == 0;
}

/* Replaces what the focused field holds with text, typed key by key. */
bool retype(const QString &text)
{
	return QProcess::execute("xdotool", {"key", "ctrl+a", "BackSpace"}) == 0 &&
	       QProcess::execute("xdotool", {"type", "--delay", "50", text}) == 0;
}

/* What a picture of the window reads, in lower case without blanks (OCR
 * may join or split words). */
QString windowText(const ProgramHome &home)
{
	const QString shot = home.takePicture();
	if (shot.isEmpty())
		return {};
	const QImage picture(shot);
	return readShotText(picture, picture.rect()).toLower().remove(' ');
}

} // namespace

class TestContactSearchIntegration : public QObject
{
	Q_OBJECT

private slots:
	void foundByTheShownForm();
};

void TestContactSearchIntegration::foundByTheShownForm()
{
	Sipp server("proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port())});
	QVERIFY(server.running());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	writeLine(home, server.port());
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("LANG", "en_CA.UTF-8");
	Program program(home, {});
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);

	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"+1 (514) 555-0102"}]}})"));
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Ann","last_name":"Lee","phones":[{"type":"work","number":"438 555 0199"}]}})"));

	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("people-nav").value("contacts").isArray(), stepMs);
	QVERIFY(clickAt(home, home.lastProbe("people-nav").value("contacts")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("rows").toInt(), 2, stepMs);
	QVERIFY(clickAt(home, home.lastProbe("contacts-page").value("search")));

	/* The form the list shows the number in, then the form the core
	 * keeps it in: the one contact each time. */
	for (const QString &form : {QStringLiteral("(514) 555-0102"), QStringLiteral("+15145550102")}) {
		QVERIFY(retype(form));
		QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("shown").toInt(), 1,
					  stepMs);
		const QString text = windowText(home);
		QVERIFY2(text.contains("bobroy") && text.contains("(514)555-0102") &&
				 !text.contains("annlee"),
			 qPrintable(form + ": " + text));
	}

	/* A number nobody has: no row, and the page says so. */
	QVERIFY(retype("+1 (514) 555-0103"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("shown").toInt(), 0, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(windowText(home).contains("nocontactmatches"), stepMs);
	QVERIFY(!windowText(home).contains("bobroy"));
}

QTEST_GUILESS_MAIN(TestContactSearchIntegration)
#include "tst_contactsearch_itest.moc"
