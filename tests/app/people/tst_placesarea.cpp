// The places of numbers alone over a fake link: an answer that the core
// gave for the place index of before (a lookup still on its way when every
// place went stale, as on a change of language) is not kept.
#include "fake_link.h"
#include "places.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QJsonObject placed(const QString &number, const QString &label)
{
	return {{"places", QJsonObject{{number, QJsonObject{{"label", label}, {"country", "CA"}}}}}};
}

} // namespace

class TestPlacesArea : public QObject
{
	Q_OBJECT

private slots:
	void anAnswerOfBeforeTheChangeIsNotKept();
};

void TestPlacesArea::anAnswerOfBeforeTheChangeIsNotKept()
{
	FakeLink link;
	Places places(link);
	QSignalSpy changed(&places, &Places::changed);
	QCOMPARE(places.placeOf("5145550100"), QString());
	QTRY_COMPARE(link.sentNames(), QStringList{"places.lookup"});

	/* Every place is stale (a new language) while the question is out. */
	places.arrived(true);
	QTRY_COMPARE(link.sentNames().count("places.lookup"), 2);
	QVERIFY(link.answer("places.lookup", placed("5145550100", "Montreal")));
	QCOMPARE(places.placeOf("5145550100"), QString());

	QVERIFY(link.answer("places.lookup", placed("5145550100", "Montréal")));
	QCOMPARE(places.placeOf("5145550100"), QStringLiteral("Montréal"));
	QCOMPARE(changed.count(), 2);
	QCOMPARE(places.revision(), 2);
	QCoreApplication::processEvents();
	QCOMPARE(link.sentNames().count("places.lookup"), 2);
}

QTEST_GUILESS_MAIN(TestPlacesArea)
#include "tst_placesarea.moc"
