// Activation end to end without a window: the bridge with the real core
// and the local service over real HTTPS. The code appears, the service
// claims it as an administrator would, the bridge clears it and lists the two lines that the
// service gave.
#include "corebridge.h"
#include "home_test.h"
#include "demo.h"
#include "service.h"

#include <QTemporaryDir>
#include <QtTest>

class TestActivationIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void codeIsClaimedAndLinesArrive();
};

void TestActivationIntegration::codeIsClaimedAndLinesArrive()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	service.provisioning().set_auto_claim(false);
	service.provisioning().set_poll_interval(1200);
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service.url()));
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");

	{
		CoreBridge bridge;
		QVERIFY(bridge.start());
		QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), 20000);
		QVERIFY(bridge.mode().isEmpty());

		QStringList codes;
		connect(&bridge, &CoreBridge::provChanged, &bridge, [&] {
			if (!bridge.pairingCode().isEmpty() && !codes.contains(bridge.pairingCode()))
				codes << bridge.pairingCode();
		});
		bridge.chooseManaged();
		QTRY_VERIFY_WITH_TIMEOUT(!codes.isEmpty(), 20000);
		QVERIFY(bridge.pairingExpiresAt() > QDateTime::currentMSecsSinceEpoch());
		/* The administrator links the code to the user's line. */
		QVERIFY(service.provisioning().claim(codes.first().toStdString()));
		QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), 30000);
		QCOMPARE(codes.size(), 1);
		QVERIFY(bridge.pairingCode().isEmpty());
		QVERIFY(bridge.provNotice().isEmpty());
		QVERIFY(!bridge.deviceId().isEmpty());
		QTRY_COMPARE_WITH_TIMEOUT(bridge.accounts()->count(), 2, 30000);
		for (const QJsonObject &row : bridge.accounts()->rows()) {
			QVERIFY(row.value("managed").toBool());
			QVERIFY(row.value("id").toString().startsWith("prov:"));
			QVERIFY(!row.value("label").toString().isEmpty());
		}
	}
	for (const char *name : {"SV_PROV_URL", "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"})
		qunsetenv(name);
}

QTEST_GUILESS_MAIN(TestActivationIntegration)
#include "tst_activation_itest.moc"
