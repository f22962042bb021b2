// Activation end to end without a window: the bridge with the real core
// and the local service over real HTTPS. The code appears, the service
// claims it as an administrator would, the bridge clears it and lists the
// two lines that the service gave. Once the service lets the computer go,
// the notice says why, as the service told it: deactivated, replaced, or
// no longer known (its record deleted or lost).
#include "corebridge.h"
#include "home_test.h"
#include "demo.h"
#include "scoped_variable.h"
#include "service.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

/* The local service with its demo data, and the core's start options that
 * point the bridge at it (on loopback), for the life of the object. */
struct DemoService {
	QTemporaryDir dir;
	svc::Service service;
	std::vector<std::unique_ptr<ScopedVariable>> variables;

	bool start()
	{
		if (!service.start(dir.path().toStdString()))
			return false;
		svc::load_demo(service);
		for (const auto &[name, value] :
		     {std::pair<const char *, std::string>{"SV_PROV_URL", service.url()},
		      {"SVILO_CA_FILE", service.ca_file()},
		      {"SVILO_SIP_LISTEN", "127.0.0.1:0"},
		      {"SVILO_NET_INTERFACE", "127.0.0.1"}})
			variables.push_back(std::make_unique<ScopedVariable>(name, QByteArray::fromStdString(value)));
		return true;
	}
};

} // namespace

class TestActivationIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void codeIsClaimedAndLinesArrive();
	void theNoticeSaysWhyTheServiceLetGo_data();
	void theNoticeSaysWhyTheServiceLetGo();
};

void TestActivationIntegration::codeIsClaimedAndLinesArrive()
{
	DemoService demo;
	QVERIFY(demo.start());
	svc::Service &service = demo.service;
	service.provisioning().set_auto_claim(false);
	service.provisioning().set_poll_interval(1200);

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

void TestActivationIntegration::theNoticeSaysWhyTheServiceLetGo_data()
{
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("notice");

	QTest::newRow("deactivated") << "device_revoked" << "This phone was deactivated by the administrator.";
	QTest::newRow("replaced") << "device_replaced"
				  << "This phone was replaced by another computer. Activate it again to use it here.";
	/* What a service answers for a computer it has no record of: one
	 * deleted, or a service that lost its records (the demo's folder
	 * deleted). */
	QTest::newRow("no longer known") << "invalid_credentials"
					 << "Sulvan no longer knows this phone. Activate it again to use it here.";
}

/* Activated, then let go by the service with its reason: the next sync
 * finds out, the service's lines go, a new code comes, and the notice
 * says what the service said. */
void TestActivationIntegration::theNoticeSaysWhyTheServiceLetGo()
{
	QFETCH(QString, reason);
	QFETCH(QString, notice);

	DemoService demo;
	QVERIFY(demo.start());
	svc::Provisioning &provisioning = demo.service.provisioning();
	provisioning.set_auto_claim(true);

	CoreBridge bridge;
	QVERIFY(bridge.start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), 20000);
	bridge.chooseManaged();
	QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), 30000);
	QTRY_COMPARE_WITH_TIMEOUT(bridge.accounts()->count(), 2, 30000);
	const QString device = bridge.deviceId();
	QVERIFY(!device.isEmpty());

	provisioning.set_auto_claim(false);
	provisioning.revoke(device.toStdString(), reason.toStdString());
	bridge.syncProvisioning();
	QTRY_COMPARE_WITH_TIMEOUT(bridge.provNotice(), notice, 30000);
	QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("pairing"), 30000);
	QVERIFY(bridge.deviceId().isEmpty());
	QCOMPARE(bridge.accounts()->count(), 0);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge.pairingCode().isEmpty(), 30000);
	QCOMPARE(bridge.provNotice(), notice);
}

QTEST_GUILESS_MAIN(TestActivationIntegration)
#include "tst_activation_itest.moc"
