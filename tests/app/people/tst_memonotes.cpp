// Memo notes through the bridge and the real core: one note per number,
// whatever form of the number it is written or cleared under, as the
// person card, the numbers to save and the history rows look it up.
#include "corebridge.h"
#include "home_test.h"

#include <QtTest>

namespace {

constexpr int coreWaitMs = 10000;

} // namespace

class TestMemoNotes : public HomeTest
{
	Q_OBJECT

private slots:
	void oneNotePerNumber_data();
	void oneNotePerNumber();

};

namespace {

/* The notes the bridge holds: number -> text. */
QVariantMap notesOf(const CoreBridge &bridge)
{
	return bridge.memo().value("notes").toMap();
}

} // namespace

void TestMemoNotes::oneNotePerNumber_data()
{
	QTest::addColumn<QString>("first");
	QTest::addColumn<QString>("second");
	QTest::addColumn<QString>("cleared");
	QTest::addColumn<bool>("same");

	QTest::newRow("with and without dashes") << "+1-555-0100" << "+15550100" << "1 555 0100" << true;
	QTest::newRow("country code and blanks") << "+1 514 555 0100" << "(514) 555-0100"
						 << "5145550100" << true;
	QTest::newRow("another script's digits")
		<< QString::fromUtf8("\u0665\u0665\u0665 0100") << QString::fromUtf8("\u0665\u0665\u0665-0100")
		<< QString::fromUtf8("(\u0665\u0665\u0665) 0100") << true;
	QTest::newRow("two numbers") << "5145550100" << "5145550101" << "514-555-0100" << false;
	QTest::newRow("a feature code and its digits") << "*98" << "98" << "*98" << false;
}

/* "FIRST" under one form, then "SECOND" under another: the note of every
 * form of the number is "SECOND"; cleared under a third form, none is
 * left. Two numbers keep a note each. */
void TestMemoNotes::oneNotePerNumber()
{
	QFETCH(QString, first);
	QFETCH(QString, second);
	QFETCH(QString, cleared);
	QFETCH(bool, same);

	CoreBridge bridge;
	QVERIFY(bridge.start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge.memo().contains("notes"), coreWaitMs);

	bridge.setMemoNote(first, "FIRST");
	QTRY_COMPARE_WITH_TIMEOUT(notesOf(bridge), (QVariantMap{{first, "FIRST"}}), coreWaitMs);
	bridge.setMemoNote(second, "SECOND");
	const QVariantMap both = same ? QVariantMap{{second, "SECOND"}}
				      : QVariantMap{{first, "FIRST"}, {second, "SECOND"}};
	QTRY_COMPARE_WITH_TIMEOUT(notesOf(bridge), both, coreWaitMs);
	QCOMPARE(bridge.memoNoteFor(first), same ? QString("SECOND") : QString("FIRST"));
	QCOMPARE(bridge.memoNoteFor(second), QString("SECOND"));

	bridge.setMemoNote(cleared, "");
	const QVariantMap left = same ? QVariantMap() : QVariantMap{{second, "SECOND"}};
	QTRY_COMPARE_WITH_TIMEOUT(notesOf(bridge), left, coreWaitMs);
	QCOMPARE(bridge.memoNoteFor(first), QString());
}

QTEST_MAIN(TestMemoNotes)
#include "tst_memonotes.moc"
