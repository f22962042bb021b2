// People with the real core and the local service over real HTTPS, without
// a window: an activated computer gets 5,000 contacts and the company
// directory, the service's call list in pages (older ones loaded on
// demand, in order, without repeats), and a contact created and then
// edited here comes back from the service after a sync.
#include "corebridge.h"
#include "demo.h"
#include "home_test.h"
#include "model_ids.h"
#include "service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int stepMs = 60000;
constexpr int contactCount = 5000;
constexpr int callCount = 250;

std::string contactJson(int i)
{
	return QStringLiteral(R"({"id":"s%1","book":"personal","first_name":"Person%1","last_name":"Côté","phones":[{"id":"w","type":"work","number":"514555%2"}],"primary_phone":"w"})")
		.arg(i)
		.arg(i, 4, 10, QLatin1Char('0'))
		.toStdString();
}

std::string callJson(int i, int64_t at)
{
	return QStringLiteral(R"({"id":"e%1","at":%2,"dir":"in","number":"438555%3","outcome":"answered","talk_s":30})")
		.arg(i)
		.arg(at)
		.arg(i, 4, 10, QLatin1Char('0'))
		.toStdString();
}

} // namespace

class TestPeopleServiceIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void contactsCallListAndEdits();
};

void TestPeopleServiceIntegration::contactsCallListAndEdits()
{
	QTemporaryDir serviceDir;
	svc::Service service;
	QVERIFY(service.start(serviceDir.path().toStdString()));
	svc::load_demo(service);
	const int64_t now = QDateTime::currentMSecsSinceEpoch();
	for (int i = 0; i < contactCount; ++i)
		service.contacts().add(contactJson(i));
	service.contacts().set_page(1000);
	for (int i = 0; i < callCount; ++i)
		service.calls().add(callJson(i, now - i * 60000), now - i * 60000);
	service.provisioning().set_member("contacts_seq", "1");
	service.provisioning().set_member("calls_seq", std::to_string(callCount));
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service.url()));
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	{
		CoreBridge bridge;
		/* English, whatever the machine's language. */
		bridge.setLanguageMode("en");
		QVERIFY(bridge.start());
		QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), 20000);
		bridge.chooseManaged();
		QTRY_VERIFY_WITH_TIMEOUT(!bridge.pairingCode().isEmpty(), stepMs);
		QVERIFY(service.provisioning().claim(bridge.pairingCode().toStdString()));
		QTRY_COMPARE_WITH_TIMEOUT(bridge.provState(), QString("active"), stepMs);

		/* Every contact, and the directory, in one list with their
		 * names for numbers. */
		QTRY_VERIFY_WITH_TIMEOUT(bridge.contacts()->count() >= contactCount, stepMs);
		QTRY_VERIFY_WITH_TIMEOUT(!bridge.directoryName().isEmpty(), stepMs);
		QCOMPARE(bridge.displayFor("sip:+1 514 555 4321@pbx", ""), QString("Person4321 Côté"));
		QCOMPARE(bridge.searchContacts("person4321", 0).size(), 1);

		/* The service's call list, a page at a time. */
		QTRY_VERIFY_WITH_TIMEOUT(bridge.callLogEnabled(), stepMs);
		QTRY_COMPARE_WITH_TIMEOUT(bridge.history()->count(), 100, stepMs);
		QVERIFY(bridge.callLogOlder());
		const QStringList first = idsOf(*bridge.history());
		bridge.callLogMore();
		QTRY_COMPARE_WITH_TIMEOUT(bridge.history()->count(), 200, stepMs);
		QStringList ids = idsOf(*bridge.history());
		QCOMPARE(ids.mid(0, 100), first);
		QCOMPARE(ids.removeDuplicates(), 0);
		for (int i = 0; i < ids.size(); ++i)
			QCOMPARE(ids.at(i), QStringLiteral("e%1").arg(i));
		QCOMPARE(bridge.history()->rows().first().value("outcome").toString(),
			 QString("Answered"));

		/* A contact created here, then edited: the edit comes back from
		 * the service. */
		QSignalSpy saved(&bridge, &CoreBridge::contactSaved);
		bridge.saveContact({{"first_name", "Zed"}, {"last_name", "Nouveau"},
				    {"phones", QVariantList{QVariantMap{{"type", "mobile"},
								       {"number", "4385550999"}}}}});
		QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, stepMs);
		QVERIFY(saved.at(0).at(0).toBool());
		QTRY_VERIFY_WITH_TIMEOUT(!bridge.contactFor("4385550999").isEmpty(), stepMs);
		QVariantMap record = bridge.contactFor("4385550999");
		record.insert("first_name", "Zoé");
		record.insert("display_name", QVariant());
		record.remove("name");
		bridge.saveContact(record);
		QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, stepMs);
		QVERIFY(saved.at(1).at(0).toBool());
		QTRY_COMPARE_WITH_TIMEOUT(bridge.displayFor("4385550999", ""), QString("Zoé Nouveau"),
					  stepMs);
		QTRY_VERIFY_WITH_TIMEOUT(service.contacts().count() == size_t(contactCount) + 1, stepMs);
	}
	for (const char *name : {"SV_PROV_URL", "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"})
		qunsetenv(name);
}

QTEST_GUILESS_MAIN(TestPeopleServiceIntegration)
#include "tst_people_service_itest.moc"
