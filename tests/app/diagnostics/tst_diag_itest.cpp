// The diagnostics object on the real core against real peers on loopback:
// the local service over verified HTTPS, Kamailio answering OPTIONS and
// registering the line, coturn as the STUN server; then a server whose
// certificate the core does not trust and a STUN port where nothing
// listens; and the call-quality test against a sipp echo.
#include "bridge_line.h"
#include "corebridge.h"
#include "diag.h"
#include "home_test.h"
#include "kamailio.h"
#include "net_peers.h"
#include "demo.h"
#include "service.h"
#include "sipp.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int waitMs = 30000;
/* The test call of the cases that only read its figures: the core's
 * shortest. */
constexpr int shortCallSeconds = 3;
/* An answer slower than this is a warning (tst_diag pins the bound). */
constexpr int slowAnswerMs = 300;

/* sipp's arguments of an echo that answers at once and sends back the
 * audio it gets, from that media port. */
std::vector<std::string> echoArgs(int mediaPort)
{
	return {"-mp", std::to_string(mediaPort), "-rtp_echo", "-key", "ring_ms", "0", "-key", "reinv_ms", "0"};
}

/* A relay of the audio between the core and the echo: RTP and RTCP on a
 * pair of ports of its own, every nth RTP packet coming back from the
 * echo dropped (0: none). */
class LossyRelay : public QObject
{
public:
	LossyRelay(int port, int echoPort, int dropEvery) : echoPort_(echoPort), dropEvery_(dropEvery)
	{
		for (int i = 0; i < 2; ++i) {
			bound_ = near_[i].bind(QHostAddress::LocalHost, quint16(port + i)) &&
				 far_[i].bind(QHostAddress::LocalHost, 0) && (i == 0 || bound_);
			connect(&near_[i], &QUdpSocket::readyRead, this, [this, i] { fromCore(i); });
			connect(&far_[i], &QUdpSocket::readyRead, this, [this, i] { fromEcho(i); });
		}
	}
	bool bound() const { return bound_; }
	int dropped() const { return dropped_; }

private:
	void fromCore(int i)
	{
		while (near_[i].hasPendingDatagrams()) {
			QNetworkDatagram d = near_[i].receiveDatagram();
			core_[i] = d.senderAddress();
			corePort_[i] = quint16(d.senderPort());
			far_[i].writeDatagram(d.data(), QHostAddress::LocalHost, quint16(echoPort_ + i));
		}
	}
	void fromEcho(int i)
	{
		while (far_[i].hasPendingDatagrams()) {
			const QNetworkDatagram d = far_[i].receiveDatagram();
			if (i == 0 && dropEvery_ > 0 && ++rtp_ % dropEvery_ == 0) {
				++dropped_;
				continue;
			}
			if (corePort_[i])
				near_[i].writeDatagram(d.data(), core_[i], corePort_[i]);
		}
	}

	QUdpSocket near_[2];
	QUdpSocket far_[2];
	QHostAddress core_[2];
	quint16 corePort_[2] = {0, 0};
	int echoPort_;
	int dropEvery_;
	int rtp_ = 0;
	int dropped_ = 0;
	bool bound_ = false;
};

/* The echo's scenario with the relay's port in its SDP: a copy of
 * call_uas.xml written to dir. */
QString scenarioThrough(const QString &dir)
{
	QFile source(QStringLiteral(SVILO_TEST_SOURCE_DIR "/sip/call_uas.xml"));
	if (!source.open(QIODevice::ReadOnly))
		return {};
	QByteArray text = source.readAll();
	text.replace("m=audio [media_port]", "m=audio [relay_port]");
	QFile copy(dir + "/call_uas_relayed.xml");
	if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size())
		return {};
	return copy.fileName();
}

} // namespace

class TestDiagIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void everyPeerAnswers();
	void untrustedServerAndBlockedUdp();
	void qualityAgainstAnEcho();
	void qualityFollowsTheLoss();
	void reportReachesTheService();
	void callComesInDuringTheTest();
	void reportFolderNotWritable();

private:
	/* The bridge on the real core with one line on Kamailio: through it
	 * as the outbound proxy, or registering straight to it (calls then
	 * go straight to their address). */
	void startWithLine(bool viaProxy = true);
	/* A diagnostics object of a managed computer whose service is at
	 * url. */
	std::unique_ptr<Diagnostics> diagFor(const QString &url);
	/* Sets the STUN server and waits until the core has it. */
	void useStun(Diagnostics &diag, int port);
	/* Sets the echo number to a sipp echo on that port and waits until
	 * the core has it. */
	void useEcho(Diagnostics &diag, int sippPort);
	QString stepStatus(const Diagnostics &diag, const QString &id) const;
	QString stepText(const Diagnostics &diag, const QString &id, const char *key) const;

	QTemporaryDir serviceDir_;
	std::unique_ptr<svc::Service> service_;
	std::unique_ptr<Kamailio> kamailio_;
	std::unique_ptr<CoreBridge> bridge_;
};

void TestDiagIntegration::init()
{
	HomeTest::init();
	service_ = std::make_unique<svc::Service>();
	QVERIFY(service_->start(serviceDir_.path().toStdString()));
	kamailio_ = std::make_unique<Kamailio>(std::vector<KamailioUser>{{"alice", "secret"}});
	QCOMPARE(kamailio_->start(), 0);
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service_->ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	qputenv("SVILO_AUDIO_DRIVER", "aufile");
}

void TestDiagIntegration::cleanup()
{
	bridge_.reset();
	kamailio_.reset();
	service_.reset();
	for (const char *name : {"SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE", "SVILO_AUDIO_DRIVER"})
		qunsetenv(name);
	HomeTest::cleanup();
}

void TestDiagIntegration::startWithLine(bool viaProxy)
{
	QJsonObject account{{"id", "l1"}, {"label", "Alice"}, {"auth_user", "alice"},
			    {"password", "secret"}, {"register", true}};
	if (viaProxy) {
		account.insert("uri", "sip:alice@127.0.0.1");
		account.insert("proxy", QString::fromStdString(kamailio_->proxy()));
	} else {
		account.insert("uri", QStringLiteral("sip:alice@127.0.0.1:%1").arg(kamailio_->port()));
	}
	bridge_ = bridgeWithLine(account, waitMs);
	QVERIFY(bridge_);
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->accounts()->rows().first().value("state").toString(),
				  QString("registered"), waitMs);
}

std::unique_ptr<Diagnostics> TestDiagIntegration::diagFor(const QString &url)
{
	CoreBridge *bridge = bridge_.get();
	return std::make_unique<Diagnostics>(
		bridge_->link(),
		DiagSources{[] { return QStringLiteral("managed"); },
			    [] { return QStringLiteral("active"); },
			    [url] { return url; },
			    [] { return QStringLiteral("test-device"); },
			    [] { return QStringLiteral("en"); },
			    [bridge] { return bridge->audioDevices(); },
			    *bridge_->accounts(),
			    bridge_->dataDir(),
			    bridge_->appVersion()});
}

void TestDiagIntegration::useStun(Diagnostics &diag, int port)
{
	const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
	diag.setStunServer(server);
	QTRY_COMPARE_WITH_TIMEOUT(diag.stunServer(), server, waitMs);
}

void TestDiagIntegration::useEcho(Diagnostics &diag, int sippPort)
{
	const QString to = QStringLiteral("sip:svstd_echotest@127.0.0.1:%1").arg(sippPort);
	diag.setEchoNumber(to);
	QTRY_COMPARE_WITH_TIMEOUT(diag.echoNumber(), to, waitMs);
}

QString TestDiagIntegration::stepText(const Diagnostics &diag, const QString &id, const char *key) const
{
	for (const QVariant &s : diag.steps())
		if (s.toMap().value("id") == id)
			return s.toMap().value(QLatin1String(key)).toString();
	return QStringLiteral("<no step %1>").arg(id);
}

QString TestDiagIntegration::stepStatus(const Diagnostics &diag, const QString &id) const
{
	return stepText(diag, id, "status");
}

void TestDiagIntegration::everyPeerAnswers()
{
	startWithLine();
	const int stunPort = free_udp_port();
	Coturn stun(stunPort);
	QVERIFY(stun.ready());
	auto diag = diagFor(QString::fromStdString(service_->url()));
	useStun(*diag, stunPort);

	diag->runNetworkTest();
	QVERIFY(diag->networkRunning());
	const bool ended = QTest::qWaitFor([&] { return !diag->networkRunning(); }, 60000);
	QVERIFY2(ended, qPrintable(diag->reportSummary()));
	QVERIFY(stepText(*diag, "https_prov", "detail").startsWith("Reachable, certificate valid ("));
	/* The SIP server answers; whether its answer is slow (a warning) is
	 * the machine's load, not the peer's: every other step works. */
	const QString answers = stepText(*diag, "options:l1", "detail");
	QVERIFY2(answers.startsWith("Answers in "), qPrintable(answers));
	const bool slow = answers.section(' ', 2, 2).toInt() > slowAnswerMs;
	QCOMPARE(stepStatus(*diag, "options:l1"), QString(slow ? "warn" : "ok"));
	QVERIFY2(diag->networkSummary() == (slow ? "Works, with 1 warning" : QString("All %1 checks passed").arg(diag->steps().size())),
		 qPrintable(diag->reportSummary()));
	QCOMPARE(stepText(*diag, "line:l1", "detail"), QString("Connected"));
	QVERIFY(stepText(*diag, "stun", "detail").endsWith(", direct"));
	QCOMPARE(stepStatus(*diag, "rtp"), QString("ok"));
}

void TestDiagIntegration::untrustedServerAndBlockedUdp()
{
	startWithLine();
	const int httpsPort = free_udp_port();
	HttpsStatusPeer untrusted(httpsPort, 200);
	QVERIFY(untrusted.ready());
	/* A port reserved and left silent: nothing answers STUN there. */
	const int silent = free_udp_port();
	auto diag = diagFor(QStringLiteral("https://127.0.0.1:%1").arg(httpsPort));
	useStun(*diag, silent);

	diag->runNetworkTest();
	QTRY_VERIFY_WITH_TIMEOUT(!diag->networkRunning(), 60000);
	QCOMPARE(stepStatus(*diag, "https_prov"), QString("fail"));
	QCOMPARE(stepText(*diag, "https_prov", "advice"),
		 QString("The provisioning server can't be reached securely. A firewall or proxy may block HTTPS, or the computer's clock is wrong."));
	/* The reason goes with a report. */
	const QJsonArray steps = diag->systemInfo().value("network_test").toArray();
	for (const QJsonValue &s : steps)
		if (s.toObject().value("id") == "https_prov") {
			const QJsonObject result = s.toObject().value("result").toObject();
			QCOMPARE(result.value("error").toString(), QString("unreachable"));
			QCOMPARE(result.value("message").toString(), QString::fromLocal8Bit(strerror(EKEYREJECTED)));
		}
	QVERIFY(untrusted.request().empty());
	/* A STUN server that never answers tested nothing. */
	QCOMPARE(stepStatus(*diag, "stun"), QString("untested"));
	QCOMPARE(stepText(*diag, "stun", "advice"),
		 QString("No answer from the STUN server 127.0.0.1:%1: the public address wasn't tested.")
			 .arg(silent));
	QCOMPARE(stepStatus(*diag, "rtp"), QString("untested"));
	QCOMPARE(stepText(*diag, "rtp", "advice"), QString("Not tested: no STUN server answered."));
	QCOMPARE(stepStatus(*diag, "line:l1"), QString("ok"));
	QVERIFY2(diag->networkSummary() == "1 problem found", qPrintable(diag->reportSummary()));
}

void TestDiagIntegration::qualityAgainstAnEcho()
{
	startWithLine(false);
	const int sippPort = free_udp_port();
	Sipp echo("call_uas.xml", sippPort, echoArgs(free_udp_port()));
	auto diag = diagFor(QString::fromStdString(service_->url()));
	useEcho(*diag, sippPort);
	diag->setQualityTestSeconds(shortCallSeconds);

	diag->startQualityTest(false);
	QVERIFY(diag->qualityRunning());
	QTRY_COMPARE_WITH_TIMEOUT(diag->quality().value("phase").toString(), QString("running"), waitMs);
	QTRY_VERIFY_WITH_TIMEOUT(!diag->qualityRunning(), 40000);
	const QVariantMap q = diag->quality();
	QVERIFY2(q.contains("mos"), qPrintable(QJsonDocument(QJsonObject::fromVariantMap(q)).toJson()));
	QCOMPARE(q.value("phase").toString(), QString("done"));
	QVERIFY(!q.value("verdictText").toString().isEmpty());
	const double mos = q.value("mos").toDouble();
	const QString word = mos >= 4.2 ? "Excellent" : mos >= 3.8 ? "Good" : mos >= 3.3 ? "Fair" : "Poor";
	QCOMPARE(q.value("verdictText").toString(), word);
}

void TestDiagIntegration::qualityFollowsTheLoss()
{
	startWithLine(false);
	QTemporaryDir scenarios;
	const QString scenario = scenarioThrough(scenarios.path());
	QVERIFY(!scenario.isEmpty());
	const int sippPort = free_udp_port();
	const int echoMedia = free_udp_port();
	const int relayPort = free_udp_port();
	/* One packet in four lost on its way back from the echo. */
	LossyRelay relay(relayPort, echoMedia, 4);
	QVERIFY(relay.bound());
	std::vector<std::string> args = echoArgs(echoMedia);
	args.insert(args.end(), {"-key", "relay_port", std::to_string(relayPort)});
	Sipp echo(scenario.toStdString(), sippPort, args);
	auto diag = diagFor(QString::fromStdString(service_->url()));
	useEcho(*diag, sippPort);
	diag->setQualityTestSeconds(shortCallSeconds);

	diag->startQualityTest(false);
	QTRY_VERIFY_WITH_TIMEOUT(!diag->qualityRunning(), 40000);
	const QVariantMap q = diag->quality();
	QVERIFY2(q.contains("mos"), qPrintable(QJsonDocument(QJsonObject::fromVariantMap(q)).toJson()));
	QVERIFY(relay.dropped() > 0);
	QVERIFY(q.value("rx_packets").toInt() > 0);
	QVERIFY2(q.value("loss_pct").toDouble() > 10, qPrintable(QJsonDocument(QJsonObject::fromVariantMap(q)).toJson()));
	QVERIFY2(q.value("mos").toDouble() < 3.8, qPrintable(QJsonDocument(QJsonObject::fromVariantMap(q)).toJson()));
	const QString word = q.value("verdict").toString() == "poor" ? "Poor" : "Fair";
	QCOMPARE(q.value("verdictText").toString(), word);
}

void TestDiagIntegration::reportReachesTheService()
{
	svc::load_demo(*service_);
	service_->provisioning().set_auto_claim(false);
	service_->provisioning().set_poll_interval(1200);
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service_->url()));
	bridge_ = std::make_unique<CoreBridge>();
	bridge_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(bridge_->start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->ready(), waitMs);
	bridge_->chooseManaged();
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->pairingCode().isEmpty(), waitMs);
	QVERIFY(service_->provisioning().claim(bridge_->pairingCode().toStdString()));
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->provState(), QString("active"), waitMs);

	CoreBridge *bridge = bridge_.get();
	Diagnostics diag(bridge_->link(),
			 DiagSources{[bridge] { return bridge->mode(); }, [bridge] { return bridge->provState(); },
				     [bridge] { return bridge->provUrl(); }, [bridge] { return bridge->deviceId(); },
				     [] { return QStringLiteral("en"); }, [bridge] { return bridge->audioDevices(); },
				     *bridge_->accounts(), bridge_->dataDir(), bridge_->appVersion()});
	diag.sendReport(QStringLiteral("No sound on calls to Europe"));
	QCOMPARE(diag.reportState(), QString("working"));
	QTRY_VERIFY_WITH_TIMEOUT(diag.reportState() != "working", waitMs);
	QCOMPARE(diag.reportState(), QString("sent"));
	QVERIFY2(diag.reportRef().startsWith("REP-"), qPrintable(diag.reportRef()));
	qunsetenv("SV_PROV_URL");
}

void TestDiagIntegration::reportFolderNotWritable()
{
	startWithLine();
	/* The downloads folder's place is taken by a file. */
	QTemporaryDir userHome;
	QFile blocker(userHome.filePath("Downloads"));
	QVERIFY(blocker.open(QIODevice::WriteOnly));
	blocker.close();
	const QByteArray home = qgetenv("HOME");
	qputenv("HOME", userHome.path().toLocal8Bit());
	CoreBridge *bridge = bridge_.get();
	Diagnostics diag(bridge_->link(),
			 DiagSources{[] { return QStringLiteral("manual"); }, [] { return QStringLiteral("off"); },
				     [] { return QString(); }, [] { return QString(); },
				     [] { return QStringLiteral("en"); }, [bridge] { return bridge->audioDevices(); },
				     *bridge_->accounts(), bridge_->dataDir(), bridge_->appVersion()});
	diag.sendReport(QString());
	QTRY_VERIFY_WITH_TIMEOUT(diag.reportState() != "working", waitMs);
	qputenv("HOME", home);
	QCOMPARE(diag.reportState(), QString("failed"));
	QVERIFY(diag.reportPath().isEmpty());
}

void TestDiagIntegration::callComesInDuringTheTest()
{
	const int sipPort = free_udp_port();
	qputenv("SVILO_SIP_LISTEN", QByteArray("127.0.0.1:") + QByteArray::number(sipPort));
	startWithLine(false);
	const int sippPort = free_udp_port();
	Sipp echo("call_uas.xml", sippPort, echoArgs(free_udp_port()));
	auto diag = diagFor(QString::fromStdString(service_->url()));
	useEcho(*diag, sippPort);
	diag->startQualityTest(false);
	QTRY_COMPARE_WITH_TIMEOUT(diag->quality().value("phase").toString(), QString("running"), waitMs);

	/* Bob calls the user while the test measures: his call rings here
	 * like any other, until he gives up. */
	QSignalSpy incoming(bridge_.get(), &CoreBridge::incomingCall);
	Sipp bob("call_uac_cancel.xml", free_udp_port(), {"-m", "1", "-l", "1", "-mp", std::to_string(free_udp_port())},
		 "127.0.0.1:" + std::to_string(sipPort));
	QTRY_VERIFY_WITH_TIMEOUT(incoming.count() == 1, waitMs);
	QVERIFY2(bob.wait(std::chrono::milliseconds(waitMs)) == 0, bob.output().c_str());
	QVERIFY(diag->qualityRunning());

	QTRY_VERIFY_WITH_TIMEOUT(!diag->qualityRunning(), 40000);
	const QVariantMap q = diag->quality();
	QVERIFY2(q.contains("mos") && q.value("ok").toBool(),
		 qPrintable(QJsonDocument(QJsonObject::fromVariantMap(q)).toJson()));
	QVERIFY(!q.contains("error"));
}

QTEST_GUILESS_MAIN(TestDiagIntegration)
#include "tst_diag_itest.moc"
