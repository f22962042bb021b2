// Sign-in end to end without a window: the bridge with the real core and
// the local service over real HTTPS. The sign-in address goes to the
// open-URL file in place of the browser; the test plays the browser: it
// opens the service's login page, whose redirect reaches the core's
// loopback listener. The softphone list then arrives, and choosing one
// activates this computer with the lines that the service gives.
#include "corebridge.h"
#include "demo.h"
#include "home_test.h"
#include "login_browser.h"
#include "service.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int stepMs = 30000;

} // namespace

class TestSigninIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void browserSignInListsAndActivates();
};

void TestSigninIntegration::browserSignInListsAndActivates()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	const QString urlFile = serviceDir.filePath("open-url");
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service.url()));
	qputenv("SVILO_IAM_URL", QByteArray::fromStdString(service.url()));
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_OPEN_URL_FILE", urlFile.toUtf8());
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");

	{
		CoreBridge bridge;
		QVERIFY(bridge.start());
		QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), stepMs);
		bridge.chooseManaged();
		QTRY_VERIFY_WITH_TIMEOUT(!bridge.pairingCode().isEmpty(), stepMs);

		bridge.signinStart();
		QCOMPARE(bridge.signinState(), QString("login"));
		QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(urlFile), stepMs);
		QFile opened(urlFile);
		QVERIFY(opened.open(QIODevice::ReadOnly));
		const QUrl address(QString::fromUtf8(opened.readAll()));
		QCOMPARE(address.toString(QUrl::RemoveQuery),
			 QString::fromStdString(service.url()) + "/login");
		QCOMPARE(browseSignIn(address, QString::fromStdString(service.ca_file()), stepMs), 200);

		QTRY_COMPARE_WITH_TIMEOUT(bridge.signinState(), QString("list"), stepMs);
		QCOMPARE(bridge.iamEmail(), QString("demo@example.com"));
		QCOMPARE(bridge.signinSoftphones().size(), 1);
		const QString endpoint =
			bridge.signinSoftphones().constFirst().toMap().value("endpoint_id").toString();
		QCOMPARE(endpoint, QString("ep-1"));

		bridge.signinEnroll(endpoint);
		QCOMPARE(bridge.signinState(), QString("enrolling"));
		QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), stepMs);
		QVERIFY(bridge.signinState().isEmpty());
		QVERIFY(bridge.pairingCode().isEmpty());
		QCOMPARE(service.provisioning().devices().size(), size_t(1));
		QTRY_COMPARE_WITH_TIMEOUT(bridge.accounts()->count(), 2, stepMs);
	}
	for (const char *name : {"SV_PROV_URL", "SVILO_IAM_URL", "SVILO_CA_FILE", "SVILO_OPEN_URL_FILE",
				 "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"})
		qunsetenv(name);
}

QTEST_GUILESS_MAIN(TestSigninIntegration)
#include "tst_signin_itest.moc"
