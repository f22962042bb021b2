// The messages area end to end without a window: the bridge with the real
// core and the local service over verified HTTPS, this computer activated
// by the service and signed in to the service account. The live channel
// announces a text, a reply with two pictures reaches the MMS endpoint as
// re-encoded JPEGs, and a shared link's picture is uploaded to its
// pre-signed address.
#include "corebridge.h"
#include "demo.h"
#include "home_test.h"
#include "picturefiles.h"
#include "service.h"
#include "shares.h"
#include "ws_frames.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int stepMs = 30000;
const char box[] = "+15550102000";
const QString conversation = QStringLiteral("sms:15550102000/15550104000");
const char *const variables[] = {"SV_PROV_URL", "SVILO_IAM_URL", "SVILO_SMS_API_URL", "SVILO_SMS_MMS_URL",
				 "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"};

bool hasRow(JsonListModel *model, const QString &id, int unread)
{
	const QJsonObject row = model->get(id);
	return !row.isEmpty() && row.value("unread").toInt() == unread;
}

} // namespace

class TestMessagesBridgeIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void textPicturesAndLink();
};

void TestMessagesBridgeIntegration::textPicturesAndLink()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	const QByteArray url = QByteArray::fromStdString(service.url());
	qputenv("SV_PROV_URL", url);
	qputenv("SVILO_IAM_URL", url);
	qputenv("SVILO_SMS_API_URL", url);
	qputenv("SVILO_SMS_MMS_URL", url + "/client/chat-mms-send.php");
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	/* Signed in to the service account by an earlier run. */
	const QString core = TestHome::dataDir() + "/core";
	QVERIFY(QDir().mkpath(core));
	QVERIFY(picturefiles::write(core + "/iam.json",
				    QByteArray("{\"refresh_token\":\"") +
					    service.identity().issue_refresh_token().c_str() +
					    "\",\"email\":\"ada@example.com\"}"));
	QTemporaryDir files;
	const QString photo = picturefiles::fileIn(files.path(), "photo.jpg",
						   picturefiles::jpeg(picturefiles::photo({4000, 3000}, 40), 92));
	const QString clear = picturefiles::fileIn(
		files.path(), "clear.png", picturefiles::png(picturefiles::seeThrough({2000, 2000}, Qt::red)));
	{
		CoreBridge bridge;
		QVERIFY(bridge.start());
		QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), stepMs);
		QQmlEngine engine;
		bridge.exposeAreas(*engine.rootContext());
		auto *shares = qobject_cast<Shares *>(engine.rootContext()->contextProperty("Shares").value<QObject *>());
		QVERIFY(shares);

		/* Activated by the service. */
		bridge.chooseManaged();
		QTRY_VERIFY_WITH_TIMEOUT(!bridge.pairingCode().isEmpty(), stepMs);
		QVERIFY(service.provisioning().claim(bridge.pairingCode().toStdString()));
		QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), stepMs);

		/* The live channel announces a text: listed unread, announced. */
		QTRY_VERIFY_WITH_TIMEOUT(bridge.smsEnabled(), stepMs);
		QTRY_VERIFY_WITH_TIMEOUT(service.sms().open_connections() >= 1, stepMs);
		QSignalSpy arrived(&bridge, &CoreBridge::chatArrived);
		QVERIFY(service.sms().push(box, svc::ws_text(
			"{\"type\":\"msg\",\"msg_id\":\"in-1\",\"remote\":\"5550104000\",\"direction\":\"in\","
			"\"body\":\"A photo of the part?\",\"created\":1767100000}")));
		QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge.conversations(), conversation, 1), stepMs);
		QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, stepMs);
		QCOMPARE(arrived.first().value(1).toString(), QString("A photo of the part?"));

		/* Opened while the page is shown: read, its text listed. */
		bridge.setChatVisible(true);
		bridge.openChat(conversation);
		QTRY_VERIFY_WITH_TIMEOUT(hasRow(bridge.conversations(), conversation, 0), stepMs);
		QTRY_COMPARE_WITH_TIMEOUT(bridge.chatMessages()->count(), 1, stepMs);

		/* Two pictures go as re-encoded JPEGs in one MMS. */
		QSignalSpy notices(&bridge, &CoreBridge::notice);
		bridge.sendChat("Both sides", {QUrl::fromLocalFile(photo), clear});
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
		QTRY_VERIFY_WITH_TIMEOUT(bridge.chatMessages()->count() == 2, stepMs);

		/* A shared link: its picture uploaded to the pre-signed address. */
		QSignalSpy ready(shares, &Shares::linkReady);
		QSignalSpy events(&bridge, &CoreBridge::coreEvent);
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
	for (const char *name : variables)
		qunsetenv(name);
}

QTEST_MAIN(TestMessagesBridgeIntegration)
#include "tst_messagesbridge_itest.moc"
