// A text from a customer answered with a photo, end to end: the real
// program on an X server of its own inside a private session bus, signed
// in to the local service (over verified HTTPS) whose live channel pushes
// the text. The conversation list shows it unread, a click opens it, the
// photo is staged from the attach button and sent with a reply, and the
// service's MMS endpoint receives it as a JPEG made small enough for a
// phone; the photo then draws in the thread. A photo the service refuses
// stays "Not sent" in the thread and is sent again from there, once. With
// the service stopped, a reply is told not sent and given back. A session
// the service keeps across its runs comes back signed in; once it refuses
// to renew it, the Messages page says so and signs in again. A text whose
// pictures come in hostile forms: the service's own draws, one whose body
// never ends is stopped and said, one on another port and one sent on to
// another host wait for a click, which nothing reaches before. Two long
// conversations paged by the service, one longer than what the program
// holds of one, scroll with the wheel to their first texts and back, a
// screen reader listening. Clicks go where the probe says the controls
// are; pictures of the window are read back with OCR and by their pixels.
#include "atspi_tree.h"
#include "login_browser.h"
#include "picturefiles.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"
#include "shot_text.h"
#include "ws_frames.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const char box[] = "+15550102000";
const QString conversation = QStringLiteral("sms:15550102000/15550104000");

/* The main window's X id; empty when it is not mapped. */
QString mainWindow()
{
	QProcess search;
	search.start("xdotool", {"search", "--onlyvisible", "--name", "^Sulvan Ilo$"});
	search.waitForFinished(10000);
	return QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
}

/* A control's position as a report of the probe gives it (null when it
 * has none). */
using Reading = std::function<QJsonValue(const QJsonObject &report)>;

Reading field(const char *name)
{
	return [name](const QJsonObject &report) { return report.value(name); };
}

/* A control of the messages page, as the "sms" report gives it. */
Reading onPage(const std::function<QJsonValue(const QJsonObject &page)> &at)
{
	return [at](const QJsonObject &report) { return at(report.value("page").toObject()); };
}

Reading pageField(const char *name)
{
	return onPage([name](const QJsonObject &page) { return page.value(name); });
}

/* Where a control settles: the position that two reports of tag in a row
 * give it, the layout moving it no more; null when it never does. One
 * report alone may give where the control was before the window's layout
 * took in the last change (a row added above it, a strip gone below). */
QJsonValue settledAt(const ProgramHome &home, const QString &tag, const Reading &at)
{
	const QString mark = " probe " + tag + " ";
	int seen = home.count(mark);
	QJsonValue last, settled;
	const bool found = QTest::qWaitFor([&] {
		const int reports = home.count(mark);
		if (reports == seen)
			return false;
		seen = reports;
		const QJsonValue now = at(home.lastProbe(tag));
		if (now.isArray() && now == last)
			settled = now;
		last = now;
		return settled.isArray();
	}, stepMs);
	return found ? settled : QJsonValue();
}

/* A real click of the first button on a control of the main window, where
 * the reports of tag say it settles. */
bool clickAt(const ProgramHome &home, const QString &tag, const Reading &at)
{
	const QJsonArray p = settledAt(home, tag, at).toArray();
	const QString window = mainWindow();
	if (p.size() != 2 || window.isEmpty())
		return false;
	return QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(p[0].toInt()),
					     QString::number(p[1].toInt()), "click", "1"}) == 0;
}

/* The main window takes the keyboard, as a desktop gives it to the window
 * the user works in: it is then active. */
bool focusMain()
{
	const QString window = mainWindow();
	return !window.isEmpty() && QProcess::execute("xdotool", {"windowfocus", "--sync", window}) == 0;
}

bool typeText(const QString &text)
{
	return QProcess::execute("xdotool", {"type", "--delay", "20", text}) == 0;
}

QJsonObject page(const ProgramHome &home)
{
	return home.lastProbe("sms").value("page").toObject();
}

/* The program's home, signed in to the service's account by an earlier
 * run (its refresh token kept), pointed at the service's texts; false
 * when it can't be made. */
bool signedInTo(ProgramHome &home, const svc::Service &service, const std::string &refreshToken)
{
	const QString core = QFileInfo(home.logs()).dir().filePath("core");
	const QString url = QString::fromStdString(service.url());
	home.setVariable("SVILO_CA_FILE", QString::fromStdString(service.ca_file()));
	home.setVariable("SVILO_IAM_URL", url);
	home.setVariable("SVILO_SMS_API_URL", url);
	home.setVariable("SVILO_SMS_MMS_URL", url + "/client/chat-mms-send.php");
	home.setVariable("LANG", "en_CA.UTF-8");
	return QDir().mkpath(core) &&
	       picturefiles::write(core + "/iam.json", QByteArray("{\"refresh_token\":\"") + refreshToken.c_str() +
								 "\",\"email\":\"ada@example.com\"}");
}

/* A customer's text (a message of the live channel) reaches the box; the
 * messages page, opened from the rail, lists its conversation first. */
bool customerWrites(svc::Service &service, const ProgramHome &home, const std::string &message)
{
	const auto within = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, stepMs); };
	return service.sms().push(box, svc::ws_text(message)) && within([&] {
		       return home.lastProbe("sms").value("conversations").toArray().contains(
			       QJsonValue("sms:(555) 010-4000"));
	       }) && focusMain() && clickAt(home, "sms", field("messagesNav")) &&
	       within([&] { return !page(home).isEmpty(); }) && within([&] {
		       return page(home).value("convs").toArray().first().toString() == QString("(555) 010-4000");
	       });
}

/* A picture of the thread by its name, as the page's report gives it. */
QJsonObject pictureNamed(const QJsonObject &page, const QString &name)
{
	for (const QJsonValue &p : page.value("pictures").toArray())
		if (p.toObject().value("name").toString() == name)
			return p.toObject();
	return {};
}

/* The box [x, y, width, height] in the window of the first picture of the
 * thread that is drawn; empty when none is. */
QJsonArray drawnPicture(const ProgramHome &home)
{
	for (const QJsonValue &p : page(home).value("pictures").toArray())
		if (p.toObject().value("drawn").toBool())
			return p.toObject().value("box").toArray();
	return {};
}

/* Whether a picture of the window shows the photo's red corner at the
 * top left of the drawn picture's box. */
bool redCornerDrawn(const ProgramHome &home)
{
	const QJsonArray at = drawnPicture(home);
	const QImage shot(home.takePicture());
	if (at.size() != 4 || shot.isNull())
		return false;
	const QColor corner = picturefiles::mean(shot, QRect(at[0].toInt() + 3, at[1].toInt() + 3, 12, 12));
	return corner.red() > 200 && corner.green() < 60 && corner.blue() < 60;
}

} // namespace

class TestMessagesIntegration : public QObject
{
	Q_OBJECT

private slots:
	void textAnsweredWithAPhoto();
	void signedOutByTheServiceAndBackIn();
	void picturesInHostileForms();
	void longConversationsScrolledToTheirFirstText();

private:
	/* Pictures of the window until one reads every word; the last text. */
	QString readUntil(const ProgramHome &home, const QStringList &words);
};

QString TestMessagesIntegration::readUntil(const ProgramHome &home, const QStringList &words)
{
	return readMainWindowUntil(home, words, QRect(), Qt::CaseSensitive);
}

void TestMessagesIntegration::textAnsweredWithAPhoto()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));

	QTemporaryDir files;
	const QString photo = picturefiles::fileIn(files.path(), "part.jpg",
						   picturefiles::jpeg(picturefiles::photo({4000, 3000}, 40), 92));

	ProgramHome home;
	QVERIFY(signedInTo(home, service, service.identity().issue_refresh_token()));
	home.setVariable("SVILO_TEST_ATTACH", photo);
	Program program(home, {});

	/* Texts are on and the box's live channel is open. */
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("enabled").toBool(), startMs);
	QVERIFY(service.sms().wait_open(1, std::chrono::milliseconds(stepMs)));

	/* A customer writes; the messages page lists it first, unread. */
	QVERIFY(customerWrites(service, home,
			       "{\"type\":\"msg\",\"msg_id\":\"in-1\",\"remote\":\"5550104000\",\"direction\":\"in\","
			       "\"body\":\"Can you send a photo of the part?\",\"created\":1767100000}"));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("chat").value("unread").toInt() >= 1, stepMs);
	/* The service's own demo text is unread too. */
	const int unread = home.lastProbe("chat").value("unread").toInt();
	const QString listed = readUntil(home, {"Messages", "Can you send a photo"});
	QVERIFY2(listed.contains("Can you send a photo"), qPrintable(listed));

	/* Opened: its messages show and it is read (the other stays unread). */
	QVERIFY(clickAt(home, "chat", field("first")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("sms").value("open").toString(), conversation, stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("chat").value("unread").toInt(), unread - 1, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("chat").value("bodies").toArray()
					 .contains(QJsonValue("Can you send a photo of the part?")), stepMs);

	/* The photo staged from the attach button, a reply typed and sent. */
	QVERIFY(clickAt(home, "sms", pageField("attach")));
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("staged").toInt(), 1, stepMs);
	QVERIFY(clickAt(home, "chat", field("input")));
	QVERIFY(typeText("Here it is"));
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("text").toString(), QString("Here it is"), stepMs);
	QVERIFY(QProcess::execute("xdotool", {"key", "Return"}) == 0);

	/* The service's MMS endpoint gets the reply with the photo made
	 * small enough for a phone. */
	QVERIFY(service.sms().wait_mms(1, std::chrono::milliseconds(stepMs)));
	const svc::Sms::Mms mms = service.sms().mms().front();
	QCOMPARE(QString::fromStdString(mms.body), QString("Here it is"));
	QVERIFY(QString::fromStdString(mms.dst).contains("5550104000"));
	QCOMPARE(mms.files.size(), size_t(1));
	const QImage sent = QImage::fromData(QByteArray::fromStdString(mms.files[0].bytes));
	QCOMPARE(sent.size(), QSize(1280, 960));
	QVERIFY(mms.files[0].bytes.size() <= 614400);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("chat").value("bodies").toArray()
					 .contains(QJsonValue("Here it is")), stepMs);
	const QString replied = readUntil(home, {"Here it is", "Your number"});
	QVERIFY2(replied.contains("Here it is"), qPrintable(replied));

	/* The photo comes back from the service in the thread, drawn over
	 * the service's own trust: the red corner of the photo at the top
	 * left of its box. */
	QTRY_COMPARE_WITH_TIMEOUT(drawnPicture(home).size(), 4, stepMs);
	QVERIFY(redCornerDrawn(home));

	/* A photo the service refuses: told, "Not sent" in the thread with
	 * the way to send it again, and nothing given back to the field. */
	service.routes().script("POST", "/client/chat-mms-send.php", {413, "{\"ok\":false}"}, 1);
	QVERIFY(clickAt(home, "sms", pageField("attach")));
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("staged").toInt(), 1, stepMs);
	QVERIFY(clickAt(home, "chat", field("input")));
	QVERIFY(typeText("From the side"));
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("text").toString(), QString("From the side"), stepMs);
	QVERIFY(QProcess::execute("xdotool", {"key", "Return"}) == 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(),
				  QString("The pictures are too large to send (10 MB in all)."), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("notSent").toArray().size(), 1, stepMs);
	const QJsonObject notSent = page(home).value("notSent").toArray().first().toObject();
	QCOMPARE(notSent.value("body").toString(), QString("From the side"));
	QCOMPARE(page(home).value("text").toString(), QString());
	QCOMPARE(page(home).value("staged").toInt(), 0);
	const QString failed = readUntil(home, {"Not sent", "Send again"});
	QVERIFY2(failed.contains("Send again"), qPrintable(failed));

	/* Sent again from the thread: the service takes it once, and the copy
	 * that failed leaves the thread. */
	QVERIFY(clickAt(home, "sms", onPage([](const QJsonObject &p) {
		return p.value("notSent").toArray().first().toObject().value("resend");
	})));
	QVERIFY(service.sms().wait_mms(2, std::chrono::milliseconds(stepMs)));
	QCOMPARE(QString::fromStdString(service.sms().mms().back().body), QString("From the side"));
	QCOMPARE(service.sms().mms().back().files.size(), size_t(1));
	QTRY_VERIFY_WITH_TIMEOUT(page(home).value("notSent").toArray().isEmpty(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("chat").value("bodies").toArray().contains(QJsonValue("From the side")),
				 stepMs);
	QCOMPARE(home.lastProbe("chat").value("bodies").toArray().toVariantList().count("From the side"), 1);
	QCOMPARE(service.sms().mms().size(), size_t(2));

	/* The service gone: the page says the number can't be reached, and a
	 * reply that can't leave is told, its words back in the field. Nothing
	 * was sent a third time before it went. */
	service.stop();
	QCOMPARE(service.sms().mms().size(), size_t(2));
	QTRY_VERIFY_WITH_TIMEOUT(!page(home).value("down").toString().isEmpty(), stepMs);
	QVERIFY(clickAt(home, "chat", field("input")));
	QVERIFY(typeText("Still there?"));
	QVERIFY(QProcess::execute("xdotool", {"key", "Return"}) == 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(),
				  QString("Text message not sent: the service can't be reached."), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(page(home).value("text").toString(), QString("Still there?"), stepMs);
	const QString down = readUntil(home, {"can't be reached", "Still there"});
	QVERIFY2(down.contains("can't be reached"), qPrintable(down));
}

/* The local service keeps its users' sessions across its runs: the
 * program, signed in during an earlier run of both, comes back signed in.
 * Then the service refuses to renew the session (signed out elsewhere):
 * the user is told, and the Messages page stays, says why the texts are
 * gone, and signs in again from there. */
void TestMessagesIntegration::signedOutByTheServiceAndBackIn()
{
	QTemporaryDir serviceDir;
	const std::string signins = serviceDir.filePath("service-state.json.signins").toStdString();
	std::string token;
	{
		svc::Service earlier;
		QVERIFY(earlier.identity().keep_state(signins));
		token = earlier.identity().issue_refresh_token();
	}
	svc::Service service;
	QVERIFY(service.identity().keep_state(signins));
	/* Access tokens the core renews each time it needs one. */
	service.identity().set_lifetime(30);
	QVERIFY(service.start(serviceDir.path().toStdString()));

	ProgramHome home;
	QVERIFY(signedInTo(home, service, token));
	const QString ca = QString::fromStdString(service.ca_file());
	const QString opened = serviceDir.filePath("opened");
	home.setVariable("SVILO_OPEN_URL_FILE", opened);
	Program program(home, {});

	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("enabled").toBool(), startMs);
	QVERIFY(home.lastProbe("sms").value("signed").toBool());
	QVERIFY(service.sms().wait_open(1, std::chrono::milliseconds(stepMs)));

	/* Signed out elsewhere: the texts' channel reconnects and the
	 * renewal is refused. */
	service.identity().revoke_all();
	service.sms().close_all();
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(),
				  QString("Your Sulvan account session expired: sign in again."), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("sms").value("signed").toBool(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("sms").value("enabled").toBool(), stepMs);

	/* The page stays and says so. */
	QVERIFY(focusMain());
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("messagesNav").isArray(), stepMs);
	QVERIFY(clickAt(home, "sms", field("messagesNav")));
	QTRY_VERIFY_WITH_TIMEOUT(page(home).value("signedOut").isObject(), stepMs);
	const QString said = readUntil(home, {"signed out", "Sign in again", "Not now"});
	QVERIFY2(said.contains("signed out"), qPrintable(said));

	/* Signed in again from the page, in the browser. */
	QVERIFY(clickAt(home, "sms", onPage([](const QJsonObject &p) {
		return p.value("signedOut").toObject().value("signIn");
	})));
	QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(opened).size() > 0, stepMs);
	QCOMPARE(browseSignIn(QUrl(QString::fromUtf8(picturefiles::read(opened))), ca, stepMs), 200);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("enabled").toBool(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(page(home).value("signedOut").isNull(), stepMs);
}

/* The pictures of a text from the service the program trusts: its own
 * draws; one whose body never ends is stopped, shown as failed with why
 * and Retry; one at the service's address on another port and one the
 * service sends on to another host name wait for a click, and no request
 * reaches either before it. Clicked, the one sent on draws, and the other
 * host never gets the service's cookie. */
void TestMessagesIntegration::picturesInHostileForms()
{
	QTemporaryDir serviceDir, otherDir;
	svc::Service service, other;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	QVERIFY(other.start(otherDir.path().toStdString()));
	const std::string png = picturefiles::png(picturefiles::photo({400, 300}, 0)).toStdString();
	const auto picture = [png](const svc::Request &) { return svc::Response{200, png, "image/png"}; };
	service.routes().on("GET", "/pictures/own.png", picture);
	service.routes().on("GET", "/pictures/there.png", picture);
	other.routes().on("GET", "/pictures/*", picture);
	/* 6.5 MB/s, as a fast network brings it, without end. */
	service.routes().on("GET", "/pictures/endless.png", [](const svc::Request &) {
		return svc::paced_body(65536, std::chrono::milliseconds(10));
	});
	const std::string elsewhere = "https://localhost:" + std::to_string(service.port());
	service.routes().script("GET", "/pictures/hop.png",
				{302, "", "", 0, false,
				 {{"Location", elsewhere + "/pictures/there.png"}, {"Set-Cookie", "session=s3cret"}}});

	ProgramHome home;
	QVERIFY(signedInTo(home, service, service.identity().issue_refresh_token()));
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("enabled").toBool(), startMs);
	QVERIFY(service.sms().wait_open(1, std::chrono::milliseconds(stepMs)));

	const auto file = [](const std::string &url, const char *name) {
		return "{\"url\":\"" + url + "\",\"filename\":\"" + name +
		       "\",\"mime_type\":\"image/png\",\"size\":4096}";
	};
	QVERIFY(customerWrites(service, home,
			       "{\"type\":\"msg\",\"msg_id\":\"in-pictures\",\"remote\":\"5550104000\","
			       "\"direction\":\"in\",\"body\":\"Pictures of the part\",\"created\":1767100000,"
			       "\"attachments\":[" +
				       file(service.url() + "/pictures/own.png", "own.png") + "," +
				       file(service.url() + "/pictures/endless.png", "endless.png") + "," +
				       file(other.url() + "/pictures/port.png", "port.png") + "," +
				       file(service.url() + "/pictures/hop.png", "hop.png") + "]}"));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("chat").value("first").isArray(), stepMs);
	QVERIFY(clickAt(home, "chat", field("first")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("sms").value("open").toString(), conversation, stepMs);

	/* Each picture by its name, as the thread shows it. */
	const auto shown = [&](const QString &name) { return pictureNamed(page(home), name); };
	QTRY_VERIFY_WITH_TIMEOUT(shown("own.png").value("drawn").toBool(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(shown("endless.png").value("failed").toBool(), stepMs);
	QCOMPARE(shown("endless.png").value("problem").toString(), QString("The picture is too large to show."));
	QTRY_VERIFY_WITH_TIMEOUT(service.routes().count("GET", "/pictures/hop.png") >= 1, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!shown("hop.png").value("shown").toBool(), stepMs);
	QVERIFY(!shown("port.png").value("shown").toBool());
	QVERIFY(other.routes().log().empty());
	QCOMPARE(service.routes().count("GET", "/pictures/there.png"), size_t(0));
	QVERIFY(redCornerDrawn(home));
	const QString said = readUntil(home, {"too large", "Retry", "Show the picture"});
	QVERIFY2(said.contains("too large") && said.count("Show the picture") == 2, qPrintable(said));

	/* Asked for, the picture sent on comes from the other host, without
	 * the service's cookie, and draws. */
	QVERIFY(clickAt(home, "sms", onPage([](const QJsonObject &p) {
		return pictureNamed(p, "hop.png").value("at");
	})));
	QTRY_VERIFY_WITH_TIMEOUT(shown("hop.png").value("drawn").toBool(), stepMs);
	const std::vector<svc::Request> there = service.routes().requests("GET", "/pictures/there.png");
	QCOMPARE(there.size(), size_t(1));
	QVERIFY(!there.front().has_header("Cookie"));
	QVERIFY(!there.front().has_header("Authorization"));
	QVERIFY(other.routes().log().empty());
}

namespace {

/* Text i of a conversation of n with remote, as the service stores it:
 * the first and the last say so, the others their number. */
std::string longText(const std::string &remote, int i, int n)
{
	const std::string body = i == 1 ? "The very first text" : i == n ? "The newest text" : "Text " + std::to_string(i);
	/* after the service's own demo text: the longer conversation first */
	return "{\"msg_id\":\"" + remote + "-" + std::to_string(i) + "\",\"remote\":\"" + remote +
	       "\",\"direction\":\"" + (i % 2 ? "in" : "out") + "\",\"body\":\"" + body +
	       "\",\"status\":\"delivered\",\"created\":" + std::to_string(1767100000 + i) + "}";
}

/* The messages page's report until it shows what pred asks, a fresh report
 * read after each of the steps (null when it never does). */
QJsonObject pageUntil(const ProgramHome &home, const std::function<bool(const QJsonObject &)> &pred,
		      const std::function<bool()> &step, int ms)
{
	QJsonObject last;
	const bool done = QTest::qWaitFor([&] {
		const int seen = home.count(" probe sms ");
		if (!step() || !QTest::qWaitFor([&] { return home.count(" probe sms ") > seen + 1; }, stepMs))
			return false;
		last = page(home);
		return pred(last);
	}, ms);
	return done ? last : QJsonObject();
}

/* Turns the wheel over the thread: notches up (n > 0) or down. */
bool wheelOver(const ProgramHome &home, int n)
{
	const QJsonArray at = page(home).value("thread").toArray();
	const QString window = mainWindow();
	if (at.size() != 2 || window.isEmpty())
		return false;
	return QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at[0].toInt()),
					     QString::number(at[1].toInt()), "click", "--repeat",
					     QString::number(std::abs(n)), "--delay", "5", n > 0 ? "4" : "5"}) == 0;
}

QString topBody(const QJsonObject &page)
{
	return page.value("threadTop").toObject().value("body").toString();
}

QString bottomBody(const QJsonObject &page)
{
	return page.value("threadBottom").toObject().value("body").toString();
}

} // namespace

/* Two long conversations, the service paging their history 500 texts at
 * a time: one of 2,500 texts, longer than what the program holds of one,
 * and one of 1,500. Scrolled up with the wheel, each reaches its very
 * first text, drawn at the top of the thread, and nothing is asked past
 * it. Scrolled back down, the longer one shows its newest text again. */
void TestMessagesIntegration::longConversationsScrolledToTheirFirstText()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	const std::string longer = "+15550104000", shorter = "+15550105000";
	for (const auto &[remote, n] : {std::pair{longer, 2500}, std::pair{shorter, 1500}}) {
		for (int i = 1; i <= n; ++i)
			service.sms().add_message(box, longText(remote, i, n));
		service.sms().mark_read(box, remote);
	}
	service.sms().set_page(500);
	QVERIFY(service.start(serviceDir.path().toStdString()));
	ProgramHome home;
	QVERIFY(signedInTo(home, service, service.identity().issue_refresh_token()));
	/* A screen reader listens all along: the rows that come and go as
	 * the thread pages are told to it too. */
	AtspiTree reader;
	QVERIFY(reader.connected());
	home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("enabled").toBool(), startMs);
	QTRY_VERIFY2_WITH_TIMEOUT(reader.application("sv-ilo").has_value(),
				  qPrintable(reader.applications().join(", ")), startMs);
	QVERIFY(service.sms().wait_open(1, std::chrono::milliseconds(stepMs)));
	QVERIFY(focusMain());
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("sms").value("messagesNav").isArray(), stepMs);
	QVERIFY(clickAt(home, "sms", field("messagesNav")));

	/* The service's requests for the history of a remote: those for
	 * older texts, or those for the newest. */
	const auto asked = [&](const std::string &remote, bool older) {
		int n = 0;
		for (const std::string &f : service.sms().received(box)) {
			const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(f)).object();
			n += o.value("action") == QLatin1String("request_msgs") &&
			     o.value("remote").toString() == QString::fromStdString(remote).mid(1) &&
			     o.contains("before_msg_id") == older;
		}
		return n;
	};
	const int scrollMs = 600000;
	for (const auto &[remote, n] : {std::pair{longer, 2500}, std::pair{shorter, 1500}}) {
		const QString name = QString::fromStdString(remote).mid(2);
		const QString shown = QString("(%1) %2-%3").arg(name.left(3), name.mid(3, 3), name.mid(6));
		const QString id = "sms:15550102000/" + QString::fromStdString(remote).mid(1);
		QVERIFY(clickAt(home, "sms", onPage([shown](const QJsonObject &p) {
			for (const QJsonValue &r : p.value("convRows").toArray())
				if (r.toArray().at(0).toString() == shown)
					return r.toArray().at(1);
			return QJsonValue();
		})));
		QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("sms").value("open").toString(), id, stepMs);
		/* the newest texts, at the bottom */
		QVERIFY(!pageUntil(home, [](const QJsonObject &p) {
			return bottomBody(p) == "The newest text" && p.value("threadLast").toBool();
		}, [] { return true; }, stepMs).isEmpty());

		/* up with the wheel to the very first text */
		const QJsonObject top = pageUntil(home, [](const QJsonObject &p) {
			return topBody(p) == "The very first text" && p.value("threadFirst").toBool();
		}, [&home] { return wheelOver(home, 40); }, scrollMs);
		QVERIFY2(!top.isEmpty(), qPrintable(topBody(page(home))));
		const QString drawn = readMainWindowUntil(home, {"very first text"}, QRect(), Qt::CaseSensitive);
		QVERIFY2(drawn.contains("very first text"), qPrintable(drawn));
		/* 5 pages of 500 for 2,500 (3 for 1,500), and no more asked
		 * once at the first */
		QTRY_COMPARE_WITH_TIMEOUT(asked(remote, true), n / 500 - 1, stepMs);
		QVERIFY(wheelOver(home, 20));
		QVERIFY(!pageUntil(home, [](const QJsonObject &) { return true; }, [] { return true; }, stepMs)
				 .isEmpty());
		QCOMPARE(asked(remote, true), n / 500 - 1);
		QCOMPARE(asked(remote, false), 1);
		if (n < 2500) {
			/* held whole: every text is a row */
			QCOMPARE(home.lastProbe("chat").value("bodies").toArray().size(), n);
			continue;
		}
		/* held in part: back down, the newest come again */
		const QJsonObject bottom = pageUntil(home, [](const QJsonObject &p) {
			return bottomBody(p) == "The newest text" && p.value("threadLast").toBool();
		}, [&home] { return wheelOver(home, -40); }, scrollMs);
		QVERIFY2(!bottom.isEmpty(), qPrintable(bottomBody(page(home))));
		QCOMPARE(asked(remote, false), 2);
		const QString newest = readMainWindowUntil(home, {"newest text"}, QRect(), Qt::CaseSensitive);
		QVERIFY2(newest.contains("newest text"), qPrintable(newest));
	}
}

QTEST_MAIN(TestMessagesIntegration)
#include "tst_messages_itest.moc"
