// The contacts in the bridge against the scripted core: one list of the
// user's own, shared and directory contacts with the names of numbers,
// the actions on contacts and what the core answers, the record of a new
// contact made from a caller name, and everything known about a number.
#include "bridge_test.h"
#include "core_double.h"
#include "names.h"
#include "numberforms.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList namesOf(const JsonListModel &model)
{
	QStringList names;
	for (int i = 0; i < model.count(); ++i)
		names << model.item(i).value("name").toString();
	return names;
}

/* An incoming call from the peer, rung and ended unanswered. */
void missedCall(const QString &call, const QString &peer, const QString &peerName)
{
	const QJsonObject fields{{"dir", "in"}, {"peer", peer}, {"peer_name", peerName}};
	CoreDouble::deliver(callEvent(call, "incoming", fields));
	CoreDouble::deliver(callEvent(call, "ended", fields));
}

} // namespace

// Each test drives the bridge_ that BridgeTest gives it: setContacts and setDirectory fill the
// books, argsOf and countOf read the commands the bridge sent, and CoreDouble::answer or deliver
// plays the core's side. A signal spy therefore has to be made before the answer or event that
// sets the signal off.
class TestContacts : public BridgeTest
{
	Q_OBJECT

private slots:
	void oneListOfEveryBook();
	void numberKeyIsTheLastTenDigits_data();
	void numberKeyIsTheLastTenDigits();
	void saveIsAnsweredByTheCore_data();
	void saveIsAnsweredByTheCore();
	void deleteAndFavorite();
	void busyLampRefusalIsTold();
	void aDirectoryTooLargeIsTold();
	void callerNameSplits_data();
	void callerNameSplits();
	void newContactFromACaller();
	void contactForTheFirstOwner();
	void theRecordReadsWholeEverywhere();
	void personOfANumber();
	void personOfANumberNobodyKnows();
};

void TestContacts::oneListOfEveryBook()
{
	setSampleBooks();
	// The small "a" of "alain" tests the sorting, and the number is one that a contact of the
	// sample books has too, which the displayFor check below needs.
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}},
		      QJsonObject{{"name", "alain Dubé"}, {"number", "5145550101"}}});

	const JsonListModel &model = *bridge_->contacts();
	// After Yves Star the names sort without regard to capitals or accents. By bare character
	// codes "alain Dubé" and "Élise Tremblay" would both come after "Zoé Roy".
	QCOMPARE(namesOf(model),
		 (QStringList{"Yves Star", "alain Dubé", "Élise Tremblay", "Front Desk", "Zoé Roy"}));
	QCOMPARE(model.get("c2").value("source").toString(), QString("shared"));
	QCOMPARE(model.get("c2").value("bookName").toString(), QString("Sales team"));
	QCOMPARE(model.get("c1").value("source").toString(), QString("local"));
	// A directory row has no contact id of its own, so its id is made of "dir:" and its number.
	QCOMPARE(model.get("dir:204").value("source").toString(), QString("directory"));
	/* A number of two rows is named after the first in list order. */
	QCOMPARE(bridge_->displayFor("sip:+1 514-555-0101@pbx", ""), QString("alain Dubé"));
	QCOMPARE(bridge_->displayFor("204", ""), QString("Front Desk"));
}

// The key is what lets differently written numbers be compared: the first two rows are spelled
// differently and give the same 5145550100.
void TestContacts::numberKeyIsTheLastTenDigits_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("key");
	QTest::newRow("ten digits") << "(514) 555-0100" << "5145550100";
	QTest::newRow("with the country code") << "+1 514.555.0100" << "5145550100";
	// The fourteen digits are 01133123456789. The last ten, 3123456789, stay and the leading 0113
	// falls away.
	QTest::newRow("longer") << "011 33 1 23 45 67 89" << "3123456789";
	// The star and the hash count as part of a dialled code, so they stay in the key while blanks,
	// dots, dashes and brackets go.
	QTest::newRow("feature code") << "*72#" << "*72#";
	// Text without digits gives an empty key, which must not count as a match between two such
	// texts: contactFor("abc") below finds nobody.
	QTest::newRow("no digits") << "Front Desk" << "";
}

void TestContacts::numberKeyIsTheLastTenDigits()
{
	QFETCH(QString, number);
	QFETCH(QString, key);
	QCOMPARE(numberforms::numberKey(number), key);
}

// Each row pairs an answer of the core with the two arguments contactSaved must carry: whether it
// went well, and the error code, empty on success.
void TestContacts::saveIsAnsweredByTheCore_data()
{
	QTest::addColumn<QJsonObject>("result");
	QTest::addColumn<bool>("ok");
	QTest::addColumn<QString>("code");
	QTest::newRow("saved") << QJsonObject{{"ok", true}} << true << "";
	QTest::newRow("shared book") << QJsonObject{{"ok", false}, {"error", "read_only"}} << false
				     << "read_only";
}

void TestContacts::saveIsAnsweredByTheCore()
{
	QFETCH(QJsonObject, result);
	QFETCH(bool, ok);
	QFETCH(QString, code);

	QSignalSpy saved(bridge_.get(), &CoreBridge::contactSaved);
	const QVariantMap record{{"first_name", "Ann"}, {"tags", QVariantList{"vip"}}};
	bridge_->saveContact(record);
	// The record goes out under "contact" as it was given, the list of tags included; nothing is
	// added to it or dropped from it.
	QCOMPARE(argsOf("contacts.save"),
		 (QJsonObject{{"contact", QJsonObject::fromVariantMap(record)}}));
	CoreDouble::answer("contacts.save", result);
	// A failed QCOMPARE leaves the test, so the at(0) calls below are not reached with an empty
	// spy.
	QCOMPARE(saved.count(), 1);
	QCOMPARE(saved.at(0).at(0).toBool(), ok);
	QCOMPARE(saved.at(0).at(1).toString(), code);
}

void TestContacts::deleteAndFavorite()
{
	setContacts({contactRecord("c1", "Ann Lee", {"201"}, {{"title", "Chef"}})});
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});

	bridge_->deleteContact("c1");
	QCOMPARE(argsOf("contacts.delete"), (QJsonObject{{"contact_id", "c1"}}));

	bridge_->setFavorite("c1", true);
	// The star is set by saving the contact's record with "favorite" changed, not by a command of
	// its own. The title has to travel with it, while "name" stays out of what is sent.
	const QJsonObject sent = argsOf("contacts.save").value("contact").toObject();
	QVERIFY(!sent.contains("name"));
	QCOMPARE(sent.value("favorite").toBool(), true);
	QCOMPARE(sent.value("title").toString(), QString("Chef"));
	/* The star moves only with the core's next list. */
	QCOMPARE(bridge_->contacts()->get("c1").value("favorite").toBool(), false);

	// Counted after the first favourite was sent, so that only a save caused by the next two calls
	// would change the number. A directory row and an unknown id must send nothing.
	const int saves = countOf("contacts.save");
	bridge_->setFavorite("dir:204", true);
	bridge_->setFavorite("nobody", true);
	QCOMPARE(countOf("contacts.save"), saves);
}

void TestContacts::busyLampRefusalIsTold()
{
	QSignalSpy notices(bridge_.get(), &CoreBridge::notice);
	bridge_->watchContact("c1", "", true);
	// An empty phone id is left out of the command rather than sent as an empty string; the "p2"
	// below goes out as "phone_id".
	QCOMPARE(argsOf("contacts.watch"), (QJsonObject{{"contact_id", "c1"}, {"watch", true}}));
	CoreDouble::answer("contacts.watch", {{"ok", false}, {"error", "not_found"}});
	QCOMPARE(noticesOf(notices), QStringList{"The busy lamp couldn't be changed (not_found)."});

	bridge_->watchContact("c1", "p2", false);
	QCOMPARE(argsOf("contacts.watch"),
		 (QJsonObject{{"contact_id", "c1"}, {"watch", false}, {"phone_id", "p2"}}));
}

/* A company directory the core refused for its size is told (the core
 * says it once per revision); other provisioning errors are not the
 * contacts' to tell. */
void TestContacts::aDirectoryTooLargeIsTold()
{
	// The directory is in place before the error arrives, so the last check can show that its row
	// is still listed, and listed once.
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});
	QSignalSpy notices(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(QJsonObject{{"ev", "prov.error"}, {"op", "directory"},
					{"code", "too_large"}, {"status", 200}});
	CoreDouble::deliver(QJsonObject{{"ev", "prov.error"}, {"op", "config"}, {"status", 500}});
	QCOMPARE(noticesOf(notices),
		 QStringList{"The company directory is larger than this computer can keep: "
			     "the directory you had is kept."});
	QCOMPARE(namesOf(*bridge_->contacts()).count("Front Desk"), 1);
}

void TestContacts::callerNameSplits_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("first");
	QTest::addColumn<QString>("last");
	// A comma means the last name comes first, so the two parts change places. Words all in
	// capitals are brought down to one leading capital.
	QTest::newRow("last, first in capitals") << "TREMBLAY, ÉLISE" << "Élise" << "Tremblay";
	// Without a comma the first word is the first name and all the others are the last name. The
	// double blank shrinks to one, and the part after a hyphen gets its capital too.
	QTest::newRow("three words") << "jean-marc de la  fontaine" << "Jean-Marc" << "De La Fontaine";
	// A word of mixed case only has its first letter raised: "mcDonald" becomes "McDonald", not
	// "Mcdonald".
	QTest::newRow("own capitals kept") << "mcDonald O'Neil" << "McDonald" << "O'Neil";
	QTest::newRow("one word") << "Cher" << "Cher" << "";
	// Neither the capitals nor the full stop at the end keep a placeholder from being recognised.
	QTest::newRow("placeholder") << "UNKNOWN CALLER." << "" << "";
	QTest::newRow("french placeholder") << "Appel privé" << "" << "";
	QTest::newRow("no letters") << "514-555-0100" << "" << "";
}

void TestContacts::callerNameSplits()
{
	QFETCH(QString, name);
	QFETCH(QString, first);
	QFETCH(QString, last);
	const auto [f, l] = names::split(name);
	QCOMPARE(f, first);
	QCOMPARE(l, last);
}

void TestContacts::newContactFromACaller()
{
	// The number is stored as the caller gave it, country code and punctuation included, not cut
	// down to its key.
	const QVariantList phones{QVariantMap{{"type", "work"}, {"number", "+1 514 555-0100"}}};
	QCOMPARE(bridge_->newContact("+1 514 555-0100", "ROY, ANNE"),
		 (QVariantMap{{"phones", phones}, {"first_name", "Anne"}, {"last_name", "Roy"}}));
	// With a placeholder for a name, the name fields are missing from the map, not empty; an empty
	// "first_name" would make this comparison fail.
	QCOMPARE(bridge_->newContact("+1 514 555-0100", "Private"), (QVariantMap{{"phones", phones}}));
}

void TestContacts::contactForTheFirstOwner()
{
	// Both numbers are shared with a directory entry "Alain". Zed is a favourite and sorts ahead
	// of it, Zoe is not and sorts after it, so only the list order decides what contactFor
	// returns: the first row with the number, without going on to a later one that has a record.
	setContacts({contactRecord("c1", "Zed", {"5145550100"}, {{"favorite", true}}),
		     contactRecord("c2", "Zoe", {"5145550199"})});
	setDirectory({QJsonObject{{"name", "Alain"}, {"number", "5145550100"}},
		      QJsonObject{{"name", "Alain"}, {"number", "5145550199"}}});
	QCOMPARE(bridge_->contactFor("514-555-0100").value("id").toString(), QString("c1"));
	/* The directory entry sorts first and has no record. */
	QCOMPARE(bridge_->contactFor("5145550199"), QVariantMap());
	QCOMPARE(bridge_->contactFor("abc"), QVariantMap());
}

void TestContacts::theRecordReadsWholeEverywhere()
{
	/* Nested lists, text beyond Latin-1 and numbers as the core sends
	 * them; a second phone that only the search finds it by. */
	const QJsonObject record = contactRecord(
		"c1", "Zoé Åström", {"5145550101", "4385550102"},
		{{"company", "Café 東京"},
		 {"emails", QJsonArray{QJsonObject{{"id", "e1"}, {"address", "zoe@example.com"}}}},
		 {"tags", QJsonArray{"vip", 3, true}},
		 {"favorite", false}});
	setContacts({record});
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});
	const QVariantMap whole = record.toVariantMap();

	const JsonListModel &model = *bridge_->contacts();
	// The role is looked up by its name. The -1 for a missing role makes the check below fail,
	// before any index or role is used to read data.
	const int contactRole = model.roleNames().key("contact", -1);
	const int row = model.indexOf("c1");
	const int desk = model.indexOf("dir:204");
	QVERIFY(contactRole >= 0 && row >= 0 && desk >= 0);
	QCOMPARE(model.index(row, 0).data(contactRole).toMap(), whole);
	QCOMPARE(model.item(row).value("contact").toMap(), whole);
	// get() hands the record back as JSON while item() and the role give a variant map, hence the
	// comparison with the record itself here and with its map elsewhere.
	QCOMPARE(model.get("c1").value("contact").toObject(), record);
	// The second phone is enough to find the contact, written with dashes here and as bare digits
	// in the record.
	QCOMPARE(bridge_->contactFor("438-555-0102"), whole);
	QCOMPARE(bridge_->person("5145550101").value("contact").toMap(), whole);
	const QVariantList found = bridge_->searchContacts("4385550102");
	QCOMPARE(found.size(), 1);
	QCOMPARE(found.first().toMap().value("contact").toMap(), whole);
	// The row found carries the number that matched, not the contact's first one, 5145550101.
	QCOMPARE(found.first().toMap().value("number").toString(), QString("4385550102"));

	/* A directory row has no record. */
	QCOMPARE(model.index(desk, 0).data(contactRole).toMap(), QVariantMap());
	// The role has to answer something and gives an empty map, but in the row itself the key must
	// be absent.
	QVERIFY(!model.item(desk).contains("contact"));
	QVERIFY(!model.get("dir:204").contains("contact"));
	QCOMPARE(bridge_->contactFor("204"), QVariantMap());

	bridge_->setFavorite("c1", true);
	// The save must equal the original record apart from "name" and "favorite". The mixed tags
	// would show a value that changed type on its way through the model.
	QJsonObject expected = record;
	expected.remove("name");
	expected.insert("favorite", true);
	QCOMPARE(argsOf("contacts.save").value("contact").toObject(), expected);
}

void TestContacts::personOfANumber()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550100"})});
	// Two calls more than the 30 that person() hands out, so the limit is really reached.
	for (int i = 0; i < 32; ++i)
		missedCall(QStringLiteral("k%1").arg(i), "sip:+15145550100@pbx", "WIRELESS");
	deliver("sms.state", {{"enabled", true}});
	// Only the first conversation has the person's number as its remote; the second must be left
	// out of "texts".
	CoreDouble::answer("sms.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"conversations",
						  QJsonArray{QJsonObject{{"id", "sms:5145550999/514-555-0100"},
									 {"remote", "514-555-0100"}},
							     QJsonObject{{"id", "sms:5145550999/5145550111"},
									 {"remote", "5145550111"}}}}}}});

	// The contact, the calls and the conversation each spell the number differently, and all come
	// down to the key 5145550100. The contact's name goes before the "WIRELESS" the calls brought.
	const QVariantMap p = bridge_->person("(514) 555-0100");
	QCOMPARE(p.value("name").toString(), QString("Ann Lee"));
	QCOMPARE(p.value("source").toString(), QString("local"));
	QCOMPARE(p.value("contact").toMap().value("id").toString(), QString("c1"));
	QCOMPARE(p.value("calls").toList().size(), 30);
	QCOMPARE(p.value("texts").toList().size(), 1);
	QCOMPARE(p.value("texts").toList().first().toMap().value("kind").toString(), QString("sms"));

	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});
	const QVariantMap desk = bridge_->person("204");
	QCOMPARE(desk.value("source").toString(), QString("directory"));
	QVERIFY(!desk.contains("contact"));
}

void TestContacts::personOfANumberNobodyKnows()
{
	missedCall("k1", "sip:5145550177@pbx", "Plomberie Roy");
	// The later call gives only the number as its name. That must not hide the real name from the
	// earlier call.
	missedCall("k2", "sip:5145550177@pbx", "5145550177");
	QVariantMap p = bridge_->person("514-555-0177");
	QCOMPARE(p.value("name").toString(), QString("Plomberie Roy"));
	QCOMPARE(p.value("source").toString(), QString());
	QCOMPARE(p.value("calls").toList().size(), 2);

	// Text without digits comes back as the number with an empty name and source, and the map has
	// no "calls" or "texts" at all.
	p = bridge_->person("Front Desk");
	QCOMPARE(p, (QVariantMap{{"number", "Front Desk"}, {"name", ""}, {"source", ""}}));
}

QTEST_GUILESS_MAIN(TestContacts)
#include "tst_contacts.moc"
