// The places of numbers against the scripted core: the cache that answers
// the screens at once, the one "places.lookup" per turn of the event loop
// that carries every number not known yet, the revision that rises when
// labels arrive, and what the core's place events and a change of language
// ask again.
#include "core_double.h"
#include "bridge_test.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>

namespace {

// Label and place hold the same text and the country stays "CA", so the label is the one thing in
// which two answers of a case differ.
QJsonObject place(const QString &label)
{
	return {{"label", label}, {"country", "CA"}, {"place", label}};
}

/* The numbers of every "places.lookup" sent, one list per command. */
QList<QStringList> lookups()
{
	// Rebuilt on each call from the commands the scripted core has recorded, so clearCommands()
	// also empties what this returns.
	QList<QStringList> out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "places.lookup") {
			QStringList numbers;
			for (const QJsonValue &n : c.value("numbers").toArray())
				numbers << n.toString();
			// Sorted so that the order in which the bridge queued the numbers doesn't matter to a
			// comparison. A number sent twice in one command would stay twice in the list and
			// still fail it.
			numbers.sort();
			out << numbers;
		}
	return out;
}

/* Lets the turn of the event loop that sends the queued numbers run. */
void nextTurn()
{
	// processEvents() runs what is due and returns without waiting, so a check for "nothing was
	// sent" after it costs no timeout.
	QCoreApplication::processEvents();
}

/* Answers the last lookup with these places and that many still coming. */
void answerLookup(const QJsonObject &places, int pending = 0)
{
	// With pending at 0 the answer is final: a number missing from places has none. Above 0, a
	// missing number may still get its place later.
	CoreDouble::answer("places.lookup",
			   {{"ok", true},
			    {"data", QJsonObject{{"places", places}, {"pending", pending}}}});
}

// Passing QJsonValue::Undefined sends the event with no "key" member at all, which is another
// input than an empty key.
void placesChanged(const QJsonValue &key)
{
	QJsonObject ev{{"ev", "places.changed"}};
	if (!key.isUndefined())
		ev.insert("key", key);
	CoreDouble::deliver(ev);
}

} // namespace

// The cases compare absolute revisions and whole command lists, so they rely on a bridge that
// starts at revision 0 with nothing asked yet.
class TestPlaces : public BridgeTest
{
	Q_OBJECT

private slots:
	void firstQuestionIsAskedOnce();
	void oneLookupPerTurn();
	void numberWithoutPlaceIsNotAskedAgain();
	void refusedLookupCountsAsNoPlace();
	void numberWaitsForItsTable_data();
	void numberWaitsForItsTable();
	void fullInvalidation_data();
	void fullInvalidation();
	void eachFormIsAskedOnce();
	void emptyNumberSendsNothing();
	void stoppedCoreKeepsNumbersPending();
};

void TestPlaces::firstQuestionIsAskedOnce()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::placesChanged);
	// An unknown number reads as empty at once and is only queued. The command goes out in the
	// next turn of the event loop, which is why lookups() is still empty below.
	QCOMPARE(bridge_->placeOf("5145550100"), QString());
	QVERIFY(lookups().isEmpty());
	nextTurn();
	QCOMPARE(lookups(), QList<QStringList>{{"5145550100"}});

	answerLookup({{"5145550100", place("Montréal, QC")}});
	QCOMPARE(bridge_->placesRevision(), 1);
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->placeOf("5145550100"), QString("Montréal, QC"));
	// The label is now in the cache, so reading it queued nothing and the count stays at one
	// command.
	nextTurn();
	QCOMPARE(lookups().size(), 1);
}

void TestPlaces::oneLookupPerTurn()
{
	QStringList numbers;
	// The index is padded to two digits, giving "5145550100" to "5145550119". They come in
	// ascending order and so match the sorted list from lookups() as they are.
	for (int i = 0; i < 20; ++i)
		numbers << QString("51455501%1").arg(i, 2, 10, QChar('0'));
	for (const QString &n : numbers)
		QCOMPARE(bridge_->placeOf(n), QString());
	/* Asked again in the same turn: still one question. */
	bridge_->placeOf(numbers.first());
	nextTurn();
	// A second turn, to show that no further command follows the one that carried all twenty.
	nextTurn();
	QCOMPARE(lookups(), QList<QStringList>{numbers});

	/* Labels for half of them: one rise for the whole answer. */
	QJsonObject places;
	for (int i = 0; i < 10; ++i)
		places.insert(numbers.at(i), place(QString("Place %1").arg(i)));
	answerLookup(places);
	QCOMPARE(bridge_->placesRevision(), 1);
	QCOMPARE(bridge_->placeOf(numbers.at(3)), QString("Place 3"));
	// The answer left this number out with nothing pending, so it counts as having no place.
	// Reading it again must not send a second lookup.
	QCOMPARE(bridge_->placeOf(numbers.at(13)), QString());
	nextTurn();
	QCOMPARE(lookups().size(), 1);
}

void TestPlaces::numberWithoutPlaceIsNotAskedAgain()
{
	bridge_->placeOf("204");
	nextTurn();
	// A final answer without labels settles "204" as having no place. No text on a screen changes
	// by it, so the revision stays at 0.
	answerLookup({});
	QCOMPARE(bridge_->placesRevision(), 0);
	QCOMPARE(bridge_->placeOf("204"), QString());
	/* A table arriving does not ask about it again. */
	placesChanged("514");
	// A call.place event is the other one that makes waiting numbers be asked again. "204" is
	// settled, not waiting, so neither event sends anything.
	CoreDouble::deliver(QJsonObject{{"ev", "call.place"}, {"call", "c1"}});
	nextTurn();
	QCOMPARE(lookups().size(), 1);
	QCOMPARE(bridge_->placesRevision(), 0);
}

void TestPlaces::refusedLookupCountsAsNoPlace()
{
	bridge_->placeOf("5145550100");
	nextTurn();
	// A refusal settles the number just as an empty answer does. Otherwise each repaint that reads
	// it would send the same failing question again.
	CoreDouble::answer("places.lookup", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(bridge_->placeOf("5145550100"), QString());
	nextTurn();
	QCOMPARE(lookups().size(), 1);
	QCOMPARE(bridge_->placesRevision(), 0);
}

void TestPlaces::numberWaitsForItsTable_data()
{
	QTest::addColumn<QJsonObject>("event");

	QTest::newRow("a table arrived") << QJsonObject{{"ev", "places.changed"}, {"key", "514"}};
	QTest::newRow("a call's place") << QJsonObject{{"ev", "call.place"}, {"call", "c1"},
						       {"label", "Montréal, QC"}};
}

void TestPlaces::numberWaitsForItsTable()
{
	QFETCH(QJsonObject, event);

	bridge_->placeOf("5145550100");
	bridge_->placeOf("4165550100");
	nextTurn();
	// One place is still pending, so the missing 5145550100 keeps waiting instead of being settled
	// as without a place.
	answerLookup({{"4165550100", place("Toronto, ON")}}, 1);
	QCOMPARE(bridge_->placesRevision(), 1);
	// A pending place is not polled for: without an event the count of lookups stays at one.
	nextTurn();
	QCOMPARE(lookups().size(), 1);

	CoreDouble::deliver(event);
	// The event drops no label that is already known, so there is nothing new to read yet and the
	// revision doesn't rise.
	QCOMPARE(bridge_->placesRevision(), 1);
	/* Still waiting, and asked in the same command. */
	QCOMPARE(bridge_->placeOf("5145550100"), QString());
	nextTurn();
	// The second command carries just the waiting number. Toronto came with the first answer and
	// is not asked again.
	QCOMPARE(lookups(), (QList<QStringList>{{"4165550100", "5145550100"}, {"5145550100"}}));
	answerLookup({{"5145550100", place("Montréal, QC")}});
	QCOMPARE(bridge_->placesRevision(), 2);
	QCOMPARE(bridge_->placeOf("5145550100"), QString("Montréal, QC"));
	QCOMPARE(bridge_->placeOf("4165550100"), QString("Toronto, ON"));
}

void TestPlaces::fullInvalidation_data()
{
	QTest::addColumn<QString>("how");

	QTest::newRow("empty key") << "empty key";
	QTest::newRow("no key") << "no key";
	QTest::newRow("another language") << "language";
}

void TestPlaces::fullInvalidation()
{
	QFETCH(QString, how);

	// Set first, so that "fr" below is a real change whatever the language was. The revision is
	// read after it, because a change of language raises it too.
	bridge_->setLanguageMode("en");
	const int start = bridge_->placesRevision();
	bridge_->placeOf("5145550100");
	bridge_->placeOf("204");
	nextTurn();
	answerLookup({{"5145550100", place("Montréal, QC")}});
	QCOMPARE(bridge_->placesRevision(), start + 1);
	// From here lookups() holds only what is asked after the invalidation.
	CoreDouble::clearCommands();

	QSignalSpy changed(bridge_.get(), &CoreBridge::placesChanged);
	if (how == "empty key")
		placesChanged("");
	else if (how == "no key")
		placesChanged(QJsonValue::Undefined);
	else
		bridge_->setLanguageMode("fr");
	// The rise comes with the invalidation itself, before any answer, so the screens read again
	// and thereby queue their numbers.
	QCOMPARE(bridge_->placesRevision(), start + 2);
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->placeOf("5145550100"), QString());
	// "204" had been settled as without a place. A full invalidation forgets that as well, and it
	// goes out again with the other number.
	QCOMPARE(bridge_->placeOf("204"), QString());
	nextTurn();
	QCOMPARE(lookups(), (QList<QStringList>{{"204", "5145550100"}}));

	answerLookup({{"5145550100", place("Montréal (Québec)")}});
	QCOMPARE(bridge_->placesRevision(), start + 3);
	QCOMPARE(bridge_->placeOf("5145550100"), QString("Montréal (Québec)"));
}

void TestPlaces::eachFormIsAskedOnce()
{
	bridge_->placeOf("5145550100");
	bridge_->placeOf("(514) 555-0100");
	nextTurn();
	// The cache goes by the number as written, so two spellings of one number are two questions in
	// one command. The bracket sorts before the digits.
	QCOMPARE(lookups(), (QList<QStringList>{{"(514) 555-0100", "5145550100"}}));
	answerLookup({{"5145550100", place("Montréal, QC")}});
	// The answer named only the plain digits. The other spelling isn't matched to them and is
	// settled as without a place.
	QCOMPARE(bridge_->placeOf("(514) 555-0100"), QString());
	QCOMPARE(bridge_->placeOf("5145550100"), QString("Montréal, QC"));
	nextTurn();
	QCOMPARE(lookups().size(), 1);
}

void TestPlaces::emptyNumberSendsNothing()
{
	QCOMPARE(bridge_->placeOf(""), QString());
	nextTurn();
	// An empty key makes everything stale and raises the revision even with nothing in the cache.
	// No lookup follows, because the empty number was not queued.
	placesChanged("");
	nextTurn();
	QVERIFY(lookups().isEmpty());
	QCOMPARE(bridge_->placesRevision(), 1);
}

void TestPlaces::stoppedCoreKeepsNumbersPending()
{
	// Just the next command is refused, with ENODEV. The scripted core doesn't list it among the
	// commands sent.
	CoreDouble::refuseCommands(1, ENODEV);
	bridge_->placeOf("5145550100");
	nextTurn();
	QVERIFY(lookups().isEmpty());

	// The refused number was not dropped: it goes out together with the next one that is asked.
	bridge_->placeOf("4165550100");
	nextTurn();
	QCOMPARE(lookups(), (QList<QStringList>{{"4165550100", "5145550100"}}));
}

QTEST_MAIN(TestPlaces)
#include "tst_places.moc"
