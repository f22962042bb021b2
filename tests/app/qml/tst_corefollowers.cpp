// What the call and person screens make over Core to follow its changes,
// made as a screen makes them: the facts of one number, each following the
// change that affects it (a contact saved, a place found, a spam mark, a
// memo, a line of this computer come) and saying so only when its own
// value changed, not for another number's; the numbers to save, following the history and the contacts;
// the contacts that match a query, following the query and the contacts;
// the people a call can be transferred to, following the contacts and the
// user's own lines.
#include "core_double.h"
#include "core_words.h"
#include "screen_test.h"

#include "tintprovider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString outside = "5145550123";
const QString other = "5145550199";

} // namespace

class TestCoreFollowers : public ScreenTest
{
	Q_OBJECT

private slots:
	void followsWhatChanges();
	void aLineNamesItsOwnNumbers();
	void anotherNumberSaysNothing();
	void emptyNumberHasNoFacts();
	void numbersToSaveFollowHistoryAndContacts();
	void matchesFollowQueryAndContacts();
	void transferChoicesFollowContactsAndLines();
	void withoutCoreItSaysSo();

private:
	QObject *make(const QString &properties);
};

QObject *TestCoreFollowers::make(const QString &properties)
{
	return create(("NumberFacts { " + properties + " }").toUtf8());
}

void TestCoreFollowers::followsWhatChanges()
{
	QObject *facts = make(QString("number: \"%1\"; given: \"Plombier\"; callId: \"c7\"").arg(outside));
	QVERIFY(facts);
	QCOMPARE(facts->property("name").toString(), QString("Plombier"));
	QVERIFY(facts->property("unknown").toBool());
	QCOMPARE(facts->property("spam").toString(), QString());

	/* The number is saved: the contact's name, and it is known. */
	QSignalSpy named(facts, SIGNAL(nameChanged()));
	QSignalSpy known(facts, SIGNAL(unknownChanged()));
	setContacts({contactRecord("c1", "Plomberie Roy", {outside})});
	QCOMPARE(facts->property("name").toString(), QString("Plomberie Roy"));
	QVERIFY(!facts->property("unknown").toBool());
	QCOMPARE(named.count(), 1);
	QCOMPARE(known.count(), 1);

	QSignalSpy spam(facts, SIGNAL(spamChanged()));
	setSpam(outside, "mine");
	QCOMPARE(facts->property("spam").toString(), QString("mine"));
	QCOMPARE(spam.count(), 1);

	/* A note and a clip of this call in the memo index. */
	QSignalSpy note(facts, SIGNAL(noteChanged()));
	QSignalSpy callClip(facts, SIGNAL(callClipChanged()));
	setMemos({memoClip("m1", "c7", outside, 1000)},
		 {QJsonObject{{"number", outside}, {"text", "quote for the roof"}}});
	QCOMPARE(facts->property("note").toString(), QString("quote for the roof"));
	QCOMPARE(facts->property("clip").toMap().value("id").toString(), QString("m1"));
	QCOMPARE(facts->property("callClip").toMap().value("id").toString(), QString("m1"));
	QCOMPARE(note.count(), 1);
	QCOMPARE(callClip.count(), 1);

	/* Another number: everything read again for it. */
	facts->setProperty("number", other);
	QCOMPARE(facts->property("name").toString(), QString("Plombier"));
	QVERIFY(facts->property("unknown").toBool());
	QCOMPARE(facts->property("spam").toString(), QString());
	QCOMPARE(facts->property("note").toString(), QString());
}

/* The extension of a directory entry whose number is this computer's
 * line is named by the line once the line comes, as History names it. */
void TestCoreFollowers::aLineNamesItsOwnNumbers()
{
	setDirectory({QJsonObject{{"name", "Alice Martin"}, {"number", "+1 (514) 555-0101"},
				  {"extension", "101"}}});
	QObject *facts = make("number: \"101\"");
	QVERIFY(facts);
	QCOMPARE(facts->property("name").toString(), QString("Alice Martin"));
	QSignalSpy named(facts, SIGNAL(nameChanged()));
	listAccounts({QJsonObject{{"id", "prov:a"}, {"aor", "sip:alice@127.0.0.1"}, {"line", 1},
				  {"display_name", "Alice Martin"}, {"caller_id", "+15145550101"}}});
	QTRY_COMPARE(facts->property("name").toString(), QString("Alice Martin (alice)"));
	QCOMPARE(named.count(), 1);
}

void TestCoreFollowers::anotherNumberSaysNothing()
{
	setContacts({contactRecord("c1", "Plomberie Roy", {outside})});
	QObject *facts = make(QString("number: \"%1\"").arg(outside));
	QVERIFY(facts);
	QSignalSpy named(facts, SIGNAL(nameChanged()));
	QSignalSpy spam(facts, SIGNAL(spamChanged()));
	QSignalSpy note(facts, SIGNAL(noteChanged()));

	setContacts({contactRecord("c1", "Plomberie Roy", {outside}),
		     contactRecord("c2", "Garage Lemay", {other})});
	setSpam(other, "mine");
	setMemos({}, {QJsonObject{{"number", other}, {"text", "tyres"}}});
	QCOMPARE(named.count(), 0);
	QCOMPARE(spam.count(), 0);
	QCOMPARE(note.count(), 0);
	QCOMPARE(facts->property("name").toString(), QString("Plomberie Roy"));
}

void TestCoreFollowers::emptyNumberHasNoFacts()
{
	setContacts({contactRecord("c1", "Plomberie Roy", {outside})});
	QObject *facts = make("given: \"Plombier\"");
	QVERIFY(facts);
	QCOMPARE(facts->property("name").toString(), QString());
	QVERIFY(!facts->property("unknown").toBool());
	QCOMPARE(facts->property("place").toString(), QString());
	QCOMPARE(facts->property("clip").toMap(), QVariantMap());
	QCOMPARE(countOf("places.lookup"), 0);
}

void TestCoreFollowers::numbersToSaveFollowHistoryAndContacts()
{
	QObject *toSave = create("NumbersToSave {}");
	QVERIFY(toSave);
	QCOMPARE(toSave->property("numbers").toStringList(), QStringList());
	QSignalSpy changed(toSave, SIGNAL(numbersChanged()));

	/* A call with a number nobody holds: it is offered; a feature code
	 * dialled as a call is no one's number to keep. */
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"enabled", true},
						 {"entries", QJsonArray{QJsonObject{
							     {"id", "e1"}, {"number", outside},
							     {"name", "ROY, ANNE"}, {"dir", "in"},
							     {"at", 1.7e12}, {"talk_s", 30},
							     {"outcome", "answered"}},
							     QJsonObject{
							     {"id", "e2"}, {"number", "**100#200"},
							     {"name", ""}, {"dir", "out"},
							     {"at", 1.7e12}, {"talk_s", 1},
							     {"outcome", "answered"}}}}}}});
	QCOMPARE(toSave->property("numbers").toStringList(), QStringList{outside});
	QCOMPARE(changed.count(), 1);

	/* Another number saved: the list is the same and says nothing. */
	setContacts({contactRecord("c2", "Garage Lemay", {other})});
	QCOMPARE(changed.count(), 1);

	/* This one saved: nothing is left to offer. */
	setContacts({contactRecord("c1", "Anne Roy", {outside})});
	QCOMPARE(toSave->property("numbers").toStringList(), QStringList());
	QCOMPARE(changed.count(), 2);
}

void TestCoreFollowers::matchesFollowQueryAndContacts()
{
	setContacts({contactRecord("c1", "Anne Roy", {outside}),
		     contactRecord("c2", "Annie Lemay", {other})});
	QObject *found = create("ContactMatches { max: 1 }");
	QVERIFY(found);
	QCOMPARE(found->property("matches").toList().size(), 0);
	QSignalSpy changed(found, SIGNAL(matchesChanged()));

	found->setProperty("query", "Ann");
	QCOMPARE(found->property("matches").toList().size(), 1);
	found->setProperty("max", 0);
	QCOMPARE(found->property("matches").toList().size(), 2);
	QCOMPARE(changed.count(), 2);

	/* A contact of another name comes: the matches stay, unsaid. */
	setContacts({contactRecord("c1", "Anne Roy", {outside}),
		     contactRecord("c2", "Annie Lemay", {other}),
		     contactRecord("c3", "Yves Star", {"5145550103"})});
	QCOMPARE(changed.count(), 2);

	/* One renamed out of the query: one match left. */
	setContacts({contactRecord("c1", "Anne Roy", {outside}),
		     contactRecord("c2", "Garage Lemay", {other})});
	const QVariantList left = found->property("matches").toList();
	QCOMPARE(left.size(), 1);
	QCOMPARE(left.at(0).toMap().value("name").toString(), QString("Anne Roy"));
	QCOMPARE(changed.count(), 3);

	found->setProperty("query", "");
	QCOMPARE(found->property("matches").toList().size(), 0);
}

void TestCoreFollowers::transferChoicesFollowContactsAndLines()
{
	const auto directory = [](const QString &first) {
		setDirectory({QJsonObject{{"name", "Aa Myself"}, {"number", "+1 (514) 555-0100"}},
			      QJsonObject{{"name", first}, {"number", "5550101"}}});
	};
	directory("Dir A");
	QObject *choices = create("TransferChoices {}");
	QVERIFY(choices);
	const auto names = [choices] {
		QStringList out;
		for (const QVariant &row : choices->property("choices").toList())
			out << row.toMap().value("name").toString();
		return out;
	};
	QCOMPARE(names(), (QStringList{"Aa Myself", "Dir A"}));

	/* The first colleague renamed, the list as long as before. */
	directory("Dir Alpha");
	QCOMPARE(names(), (QStringList{"Aa Myself", "Dir Alpha"}));

	/* The user's own line comes: its number is no longer offered. */
	QSignalSpy changed(choices, SIGNAL(choicesChanged()));
	listAccounts({QJsonObject{{"id", "a"}, {"aor", "sip:201@127.0.0.1"},
				  {"caller_id", "+15145550100"}}});
	QCOMPARE(names(), QStringList{"Dir Alpha"});
	QCOMPARE(changed.count(), 1);

	/* Typed: the matches, without the typed number itself. */
	choices->setProperty("query", "Dir");
	QCOMPARE(names(), QStringList{"Dir Alpha"});
	choices->setProperty("query", "5550101");
	QCOMPARE(names(), QStringList());
}

/* An engine whose screens were given no Core: the values stay empty and
 * the log says why. */
void TestCoreFollowers::withoutCoreItSaysSo()
{
	QQmlEngine bare;
	prepareEngine(bare);
	QQmlComponent component(&bare);
	component.setData("import SvIlo\nNumberFacts { number: \"5145550123\"; given: \"Plombier\" }",
			  QUrl());
	QTest::ignoreMessage(QtWarningMsg,
			     "svilo: a NumberFacts made where the screens have no Core: its values stay empty");
	std::unique_ptr<QObject> facts(component.create());
	QVERIFY2(facts, qPrintable(component.errorString()));
	QCOMPARE(facts->property("name").toString(), QString());
	QCOMPARE(facts->property("place").toString(), QString());
}

QTEST_MAIN(TestCoreFollowers)
#include "tst_corefollowers.moc"
