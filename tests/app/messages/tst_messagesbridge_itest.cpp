// The messages area end to end without a window: the bridge with the real
// core and the local service over verified HTTPS, this computer activated
// by the service and signed in to the service account. The live channel
// announces a text, a reply with two pictures reaches the MMS endpoint as
// re-encoded JPEGs, and a shared link's picture is uploaded to its
// pre-signed address. With the service stopped, every text that can't go
// is told within the time-out, and has one way back (the field, or its
// thread for a text the core took), while a chat message waits queued
// until the service is back; a colleague's chat is named
// from the directory and marked read; a text read and answered stays read
// after a restart.
#include "home_test.h"
#include "live_session.h"
#include "picturefiles.h"
#include "shares.h"
#include "ws_frames.h"

#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int stepMs = LiveSession::stepMs;
const QString conversation = QStringLiteral("sms:15550102000/15550104000");
const QString demoText = QString::fromLatin1(LiveSession::demoText);
/* The demo directory's Bob Tremblay, at extension 102. */
const char colleagueChat[] =
	"{\"me\":\"ext:acme/100\",\"cursor\":2,\"conversations\":[{\"id\":\"c-102\","
	"\"kind\":\"direct\",\"members\":[{\"address\":\"ext:acme/100\"},"
	"{\"address\":\"ext:acme/102\"}],\"last_at\":1767000000,\"messages\":["
	"{\"id\":\"m1\",\"seq\":1,\"from\":\"ext:acme/102\",\"body\":\"Lunch?\","
	"\"created_at\":1767000000}]}]}";

bool hasRow(JsonListModel *model, const QString &id, int unread)
{
	const QJsonObject row = model->get(id);
	return !row.isEmpty() && row.value("unread").toInt() == unread;
}

/* The message of the open conversation whose body is body; empty when none. */
QJsonObject messageWith(JsonListModel *messages, const QString &body)
{
	for (const QJsonObject &row : messages->rows())
		if (row.value("body").toString() == body)
			return row;
	return {};
}

/* The bridge activated and showing the demo's text conversation. */
CoreBridge *upWithTexts(LiveSession &live)
{
	CoreBridge *bridge = live.startBridge();
	if (!bridge || !live.activate() ||
	    !QTest::qWaitFor([&] { return live.service().sms().open_connections() >= 1; }, stepMs) ||
	    !QTest::qWaitFor([&] { return !bridge->conversations()->get(demoText).isEmpty(); }, stepMs))
		return nullptr;
	return bridge;
}

} // namespace

class TestMessagesBridgeIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void textPicturesAndLink();
	void sendsWhileTheServiceIsDown();
	void colleagueNamedFromTheDirectoryAndRead();
	void textReadAndAnsweredStaysReadAfterARestart();
};

void TestMessagesBridgeIntegration::textPicturesAndLink()
{
	LiveSession live;
	QVERIFY(live.serve());
	QTemporaryDir files;
	const QString photo = picturefiles::fileIn(files.path(), "photo.jpg",
						   picturefiles::jpeg(picturefiles::photo({4000, 3000}, 40), 92));
	const QString clear = picturefiles::fileIn(
		files.path(), "clear.png", picturefiles::png(picturefiles::seeThrough({2000, 2000}, Qt::red)));
	CoreBridge *bridge = upWithTexts(live);
	QVERIFY(bridge);
	auto *shares = qobject_cast<Shares *>(live.area("Shares"));
	QVERIFY(shares);
	svc::Service &service = live.service();

	/* The live channel announces a text: listed unread, announced. */
	QSignalSpy arrived(bridge, &CoreBridge::chatArrived);
	QVERIFY(service.sms().push(LiveSession::box, svc::ws_text(
		"{\"type\":\"msg\",\"msg_id\":\"in-1\",\"remote\":\"5550104000\",\"direction\":\"in\","
		"\"body\":\"A photo of the part?\",\"created\":1767100000}")));
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), conversation, 1), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
	QCOMPARE(arrived.first().value(1).toString(), QString("A photo of the part?"));

	/* Opened while the page is shown: read, its text listed. */
	bridge->setChatVisible(true);
	bridge->openChat(conversation);
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), conversation, 0), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(bridge->chatMessages()->count(), 1, stepMs);

	/* Two pictures go as re-encoded JPEGs in one MMS. */
	QSignalSpy notices(bridge, &CoreBridge::notice);
	bridge->sendChat("Both sides", {QUrl::fromLocalFile(photo), clear});
	/* The pictures are made ready on the thread pool: the event loop
	 * runs meanwhile. */
	QTRY_VERIFY_WITH_TIMEOUT(!service.sms().mms().empty(), stepMs);
	QVERIFY(notices.isEmpty());
	const svc::Sms::Mms mms = service.sms().mms().front();
	QCOMPARE(QString::fromStdString(mms.body), QString("Both sides"));
	QCOMPARE(mms.files.size(), size_t(2));
	const QImage first = QImage::fromData(QByteArray::fromStdString(mms.files[0].bytes), "JPEG");
	const QImage second = QImage::fromData(QByteArray::fromStdString(mms.files[1].bytes), "JPEG");
	QCOMPARE(first.size(), QSize(1280, 960));
	QCOMPARE(second.size(), QSize(1280, 1280));
	QVERIFY(picturefiles::near(picturefiles::mean(second, QRect(0, 1200, 60, 60)), Qt::white));
	QTRY_VERIFY_WITH_TIMEOUT(bridge->chatMessages()->count() == 2, stepMs);

	/* A shared link: its picture uploaded to the pre-signed address. */
	QSignalSpy ready(shares, &Shares::linkReady);
	QSignalSpy events(bridge, &CoreBridge::coreEvent);
	shares->create({QUrl::fromLocalFile(photo)}, "days", true);
	QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, stepMs);
	const QString link = ready.first().value(0).toString();
	QCOMPARE(shares->mine(), QStringList{link});
	QCOMPARE(shares->making(), 0);
	QString id;
	for (const QList<QVariant> &ev : events)
		if (ev.value(0).toString() == "share.ready")
			id = ev.value(1).toMap().value("id").toString();
	const QByteArray uploaded =
		QByteArray::fromStdString(service.shares().uploaded(id.toStdString(), 0));
	QCOMPARE(uploaded, picturefiles::read(photo));
}

/* With the service stopped, a text is refused at once and a picture fails
 * as its one try does (never posted again): each is told, and what it
 * held is back in the draft or in its thread to send again. A chat
 * message stays queued, shown as waiting and told of nothing, and is sent
 * once the service is back. */
void TestMessagesBridgeIntegration::sendsWhileTheServiceIsDown()
{
	LiveSession live;
	QVERIFY(live.serve());
	CoreBridge *bridge = upWithTexts(live);
	QVERIFY(bridge);
	QTRY_VERIFY_WITH_TIMEOUT(bridge->chatEnabled(), stepMs);
	bridge->setChatVisible(true);
	QSignalSpy notices(bridge, &CoreBridge::notice);
	QTemporaryDir files;
	const QString photo = picturefiles::fileIn(files.path(), "photo.jpg",
						   picturefiles::jpeg(picturefiles::photo({400, 300}, 40), 92));
	svc::Service &service = live.service();
	const int port = service.port();
	service.stop();
	QTRY_COMPARE_WITH_TIMEOUT(bridge->smsBoxes().value(0).toMap().value("error").toString(), QString("unreachable"),
				  stepMs);
	QVERIFY(!bridge->smsBoxes().value(0).toMap().value("connected").toBool());
	bridge->openChat(demoText);

	bridge->sendChat("A text", {});
	QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, stepMs);
	QCOMPARE(notices.last().value(0).toString(), QString("Text message not sent: the service can't be reached."));
	QCOMPARE(bridge->chatDraft().value("text").toString(), QString("A text"));
	bridge->saveChatDraft({}, {});

	bridge->sendChat("A photo", {QUrl::fromLocalFile(photo)});
	QTRY_VERIFY_WITH_TIMEOUT(!messageWith(bridge->chatMessages(), "A photo").isEmpty(), stepMs);
	bridge->openChatWith("102");
	QCOMPARE(bridge->chatOpen(), QString("new:ext:acme/102"));
	bridge->sendChat("A chat", {});
	QTRY_VERIFY_WITH_TIMEOUT(messageWith(bridge->chatMessages(), "A chat").value("pending").toBool(), stepMs);

	/* The text with its photo is told as its try fails; the chat message
	 * waits in its thread, not in the field. */
	QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, stepMs);
	QCOMPARE(notices.at(1).value(0).toString(), QString("Text message not sent: the service can't be reached."));
	QCOMPARE(bridge->chatDraft().value("text").toString(), QString());
	QVERIFY(messageWith(bridge->chatMessages(), "A chat").value("pending").toBool());

	/* The service back (its authority unchanged): the chat message goes
	 * once and waits no more; nothing more is told. */
	QVERIFY(service.start_with(svc::Cert::server(service.ca(), {"127.0.0.1", "localhost"}), port));
	auto &routes = service.routes();
	QTRY_COMPARE_WITH_TIMEOUT(routes.requests("POST", "/v1/chat/messages").size(), size_t(1), 2 * stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!messageWith(bridge->chatMessages(), "A chat").isEmpty() &&
					 !messageWith(bridge->chatMessages(), "A chat").value("pending").toBool(),
				 stepMs);
	QVERIFY(!messageWith(bridge->chatMessages(), "A chat").value("failed").toBool());
	QCOMPARE(routes.requests("POST", "/v1/chat/messages").size(), size_t(1));
	QCOMPARE(notices.count(), 2);
	bridge->openChat(demoText);
	QTRY_VERIFY_WITH_TIMEOUT(messageWith(bridge->chatMessages(), "A photo").value("failed").toBool(), stepMs);
	QVERIFY(!messageWith(bridge->chatMessages(), "A photo").value("pending").toBool());
}

/* A colleague's chat is named from the company directory, its unread
 * message is marked read when it is opened although the document gives
 * no "last_seq", and a message sent there keeps a real time. */
void TestMessagesBridgeIntegration::colleagueNamedFromTheDirectoryAndRead()
{
	LiveSession live;
	QVERIFY(live.serve());
	live.service().chat().set_document(colleagueChat);
	CoreBridge *bridge = live.startBridge();
	QVERIFY(bridge);
	QVERIFY(live.activate());
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), "c-102", 1), stepMs);
	QCOMPARE(bridge->conversations()->get("c-102").value("name").toString(), QString("Bob Tremblay"));
	QCOMPARE(bridge->chatName("ext:acme/102"), QString("Bob Tremblay"));

	bridge->setChatVisible(true);
	bridge->openChatWith("102");
	QCOMPARE(bridge->chatOpen(), QString("c-102"));
	QCOMPARE(bridge->chatOpenName(), QString("Bob Tremblay"));
	QCOMPARE(bridge->chatPeerDetails().value("name").toString(), QString("Bob Tremblay"));
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), "c-102", 0), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(live.service().routes().count("POST", "/v1/chat/c-102/read"), size_t(1), stepMs);
	QCOMPARE(QByteArray::fromStdString(
			 live.service().routes().requests("POST", "/v1/chat/c-102/read").front().body),
		 QByteArray("{\"seq\":1}"));

	const qint64 sentAt = QDateTime::currentSecsSinceEpoch();
	bridge->sendChat("Yes, at noon", {});
	QTRY_VERIFY_WITH_TIMEOUT(messageWith(bridge->chatMessages(), "Yes, at noon").value("seq").toInt() > 0,
				 stepMs);
	QVERIFY(qAbs(messageWith(bridge->chatMessages(), "Yes, at noon").value("created_at").toDouble() - sentAt) < 3600);
}

/* The demo's text read and answered, then the core started again on the
 * same data: the conversation is still read. */
void TestMessagesBridgeIntegration::textReadAndAnsweredStaysReadAfterARestart()
{
	LiveSession live;
	QVERIFY(live.serve());
	CoreBridge *bridge = upWithTexts(live);
	QVERIFY(bridge);
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), demoText, 1), stepMs);
	bridge->setChatVisible(true);
	bridge->openChat(demoText);
	QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge->conversations(), demoText, 0), stepMs);
	bridge->sendChat("Yes, from ten to four.", {});
	QTRY_VERIFY_WITH_TIMEOUT(live.service().sms().received(LiveSession::box).size() >= 2, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(bridge->conversations()->get(demoText).value("last_mine").toBool(), stepMs);

	bridge = live.startBridge();
	QVERIFY(bridge);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge->conversations()->get(demoText).isEmpty(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(bridge->conversations()->get(demoText).value("last_mine").toBool(), stepMs);
	QCOMPARE(bridge->conversations()->get(demoText).value("unread").toInt(), 0);
	QCOMPARE(bridge->chatUnread(), 0);
}

QTEST_MAIN(TestMessagesBridgeIntegration)
#include "tst_messagesbridge_itest.moc"
