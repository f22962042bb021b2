// The keyed JSON list model: row identity, merges, and the minimal set of
// row notifications that a whole-list replacement sends.
#include "jsonlistmodel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

/* Rows written as "a,b*,#1": a key per row; "*" marks changed content,
 * "#" a numeric key. */
QList<QJsonObject> rows(const QString &written)
{
	// The skipped empty parts make "" an empty list rather than one row with an empty key. The
	// star is cut off before the "#" is looked at, so "#1*" would give the number 1 as id along
	// with v = 1.
	QList<QJsonObject> out;
	const QStringList parts = written.split(',', Qt::SkipEmptyParts);
	for (QString p : parts) {
		QJsonObject row;
		if (p.endsWith('*')) {
			p.chop(1);
			row.insert("v", 1);
		}
		if (p.startsWith('#'))
			row.insert("id", p.mid(1).toInt());
		else
			row.insert("id", p);
		out << row;
	}
	return out;
}

/* Every notification of the model, in order, as short words. */
class Recorder : public QObject
{
public:
	// The log starts empty at construction, so a test that wants the notifications of one step
	// makes its Recorder after the model has been filled.
	explicit Recorder(JsonListModel &m)
	{
		connect(&m, &QAbstractItemModel::rowsRemoved, this,
			[this](const QModelIndex &, int a, int b) {
				log << QString("remove %1 %2").arg(a).arg(b);
			});
		connect(&m, &QAbstractItemModel::rowsInserted, this,
			[this](const QModelIndex &, int a, int b) {
				log << QString("insert %1 %2").arg(a).arg(b);
			});
		connect(&m, &QAbstractItemModel::dataChanged, this,
			[this](const QModelIndex &a, const QModelIndex &b,
			       const QList<int> &roles) {
				// One changed row is expected per signal, since the log keeps just a.row(). An
				// empty role list is Qt's way to say that any role may have changed. A failed
				// check here leaves the lambda before the line is logged, so the log comes out
				// short as well.
				QCOMPARE(a.row(), b.row());
				QVERIFY(roles.isEmpty());
				log << QString("change %1").arg(a.row());
			});
		connect(&m, &JsonListModel::countChanged, this,
			[this] { log << "count"; });
	}
	QStringList log;
};

} // namespace

class TestJsonListModel : public QObject
{
	Q_OBJECT

private slots:
	void reset_data();
	void reset();
	void upsertInsertsAtEitherEnd();
	void upsertMergesIntoFirstMatch();
	void upsertWithoutKeyUsesEmptyKey();
	void removeTakesOneRow();
	void rolesFollowTheListedKeys();
	void lookupsCompareKeyTexts();
};

// Each row gives the list before, the list after and the exact notifications in their order:
// removals, then insertions, then changed contents, and "count" last if the number of rows
// differs.
void TestJsonListModel::reset_data()
{
	QTest::addColumn<QString>("before");
	QTest::addColumn<QString>("after");
	// The underscore is needed because Qt defines "signals" as a macro.
	QTest::addColumn<QStringList>("signals_");

	QTest::newRow("identical") << "a,b,c" << "a,b,c" << QStringList();
	QTest::newRow("from empty") << "" << "a,b,c"
				    << QStringList{"insert 0 2", "count"};
	QTest::newRow("to empty") << "a,b,c" << ""
				  << QStringList{"remove 0 2", "count"};
	// a and d stand at both ends of both lists and stay. Only b and c (rows 1 to 2) go, and x
	// comes in at row 1, so 4 rows become 3 and the count is told.
	QTest::newRow("middle replaced") << "a,b,c,d" << "a,x,d"
					 << QStringList{"remove 1 2", "insert 1 1", "count"};
	QTest::newRow("middle replaced, first changed")
		<< "a,b,c,d" << "a*,x,d"
		<< QStringList{"remove 1 2", "insert 1 1", "change 0", "count"};
	QTest::newRow("one content changed") << "a,b,c" << "a,b*,c"
					     << QStringList{"change 1"};
	QTest::newRow("appended") << "a,b" << "a,b,c"
				  << QStringList{"insert 2 2", "count"};
	QTest::newRow("prepended") << "b,c" << "a,b,c"
				   << QStringList{"insert 0 0", "count"};
	QTest::newRow("last dropped") << "a,b,c" << "a,b"
				      << QStringList{"remove 2 2", "count"};
	// Not every key that both lists share can stay in place. c is kept: a and b before it go (rows
	// 0 to 1), then b and a come in after it (rows 1 to 2). The length is 3 before and after, so
	// no "count".
	QTest::newRow("reversed") << "a,b,c" << "c,b,a"
				  << QStringList{"remove 0 1", "insert 1 2"};
	/* a window of rows that went back: rows above, the newest gone; the
	 * rows of both stay */
	QTest::newRow("slid back") << "c,d,e,f" << "a,b,c,d"
				   << QStringList{"remove 2 3", "insert 0 1"};
	// A change is told after the moves, with the row's new index: d was row 1 of the old list and
	// is row 3 of the new one.
	QTest::newRow("slid back, a row changed") << "c,d,e,f" << "a,b,c,d*"
						  << QStringList{"remove 2 3", "insert 0 1", "change 3"};
	QTest::newRow("slid forward") << "a,b,c,d" << "c,d,e,f"
				      << QStringList{"remove 0 1", "insert 2 3"};
	QTest::newRow("slid forward, count changed") << "a,b,c,d" << "c,d,e"
						     << QStringList{"remove 0 1", "insert 2 2", "count"};
	// Equal keys are paired one to one: the first a stays, the second has no partner and is
	// removed.
	QTest::newRow("duplicate key") << "a,a" << "a"
				       << QStringList{"remove 1 1", "count"};
	// The number 1 and the text "1" are different identities here, so the row is replaced, not
	// reported as changed. The length stays 2 and no "count" follows.
	QTest::newRow("number and text keys differ") << "#1,b" << "1,b"
						     << QStringList{"remove 0 0", "insert 0 0"};
}

void TestJsonListModel::reset()
{
	QFETCH(QString, before);
	QFETCH(QString, after);
	QFETCH(QStringList, signals_);

	JsonListModel m("id", {"id", "v"});
	/* Qt's own checks of the model's notifications, at every change. */
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.reset(rows(before));
	// Attached after the first reset, so that the log holds the second one alone.
	Recorder rec(m);
	m.reset(rows(after));

	QCOMPARE(rec.log, signals_);
	QCOMPARE(m.rows(), rows(after));
	QCOMPARE(m.rowCount(), int(rows(after).size()));
}

void TestJsonListModel::upsertInsertsAtEitherEnd()
{
	JsonListModel m("id", {"id"});
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	Recorder rec(m);
	// upsert returns the row it wrote. The flag picks the end for a new key: false appends (a at
	// 0, b at 1), true puts it in front (c at 0, which moves a and b down).
	QCOMPARE(m.upsert({{"id", "a"}}, false), 0);
	QCOMPARE(m.upsert({{"id", "b"}}, false), 1);
	QCOMPARE(m.upsert({{"id", "c"}}, true), 0);
	QCOMPARE(m.rows(), rows("c,a,b"));
	QCOMPARE(rec.log, (QStringList{"insert 0 0", "count", "insert 1 1",
				       "count", "insert 0 0", "count"}));
}

void TestJsonListModel::upsertMergesIntoFirstMatch()
{
	JsonListModel m("id", {"id", "x", "y"});
	// reset keeps both rows of the same key, which the merge below depends on.
	m.reset({{{"id", "a"}, {"x", 1}, {"y", 2}}, {{"id", "a"}, {"x", 9}}});
	Recorder rec(m);

	// The merge overwrites the members it is given and keeps the others: y goes from 2 to 3, x
	// stays 1. The flag has no effect on a key that is already there, as the row doesn't move, and
	// the second "a" is left alone.
	QCOMPARE(m.upsert({{"id", "a"}, {"y", 3}}, true), 0);
	QCOMPARE(m.rows().at(0), (QJsonObject{{"id", "a"}, {"x", 1}, {"y", 3}}));
	QCOMPARE(m.rows().at(1), (QJsonObject{{"id", "a"}, {"x", 9}}));
	/* Sent even when nothing changed; the count stays. */
	m.upsert({{"id", "a"}, {"y", 3}});
	QCOMPARE(rec.log, (QStringList{"change 0", "change 0"}));
}

void TestJsonListModel::upsertWithoutKeyUsesEmptyKey()
{
	JsonListModel m("id", {"id", "v"});
	m.reset({{{"id", 5}}, {{"id", "b"}}});
	// An object without the key member is looked up under the empty text. The number 5 is no text
	// and also reads as empty, so row 0 is the match: v is merged into it, its id stays 5, and no
	// row is added.
	QCOMPARE(m.upsert({{"v", 1}}), 0);
	QCOMPARE(m.rows().at(0), (QJsonObject{{"id", 5}, {"v", 1}}));
	QCOMPARE(m.count(), 2);
}

void TestJsonListModel::removeTakesOneRow()
{
	JsonListModel m("id", {"id"});
	m.reset(rows("a,b,b"));
	Recorder rec(m);
	// Of the two rows with key b the first goes, row 1. The unknown key after it returns false and
	// adds nothing to the log.
	QVERIFY(m.remove("b"));
	QVERIFY(!m.remove("zz"));
	QCOMPARE(m.rows(), rows("a,b"));
	QCOMPARE(rec.log, (QStringList{"remove 1 1", "count"}));
}

void TestJsonListModel::rolesFollowTheListedKeys()
{
	JsonListModel m("id", {"id", "peer", "tags"});
	m.reset({{{"id", "a"},
		  {"peer", QJsonObject{{"n", 1}}},
		  {"tags", QJsonArray{"x"}},
		  {"hidden", true}}});

	// Roles are numbered from Qt::UserRole + 1 (257) in the order of the constructor's list, so
	// reordering that list renumbers them. "hidden" isn't listed and gets no role.
	const QHash<int, QByteArray> names{{257, "id"}, {258, "peer"}, {259, "tags"}};
	QCOMPARE(m.roleNames(), names);
	const QModelIndex at = m.index(0);
	QCOMPARE(m.data(at, 257), QVariant("a"));
	// Nested objects and arrays come out as plain variant maps and lists, not as JSON types.
	QCOMPARE(m.data(at, 258), QVariant(QVariantMap{{"n", 1}}));
	QCOMPARE(m.data(at, 259), QVariant(QVariantList{"x"}));
	QVERIFY(!m.data(at, Qt::UserRole).isValid());
	QVERIFY(!m.data(at, Qt::DisplayRole).isValid());
	QVERIFY(!m.data(at, 260).isValid());
	QVERIFY(!m.data(m.index(1), 257).isValid());
	// The list is flat: a row, taken as a parent, has no children.
	QCOMPARE(m.rowCount(at), 0);
}

void TestJsonListModel::lookupsCompareKeyTexts()
{
	JsonListModel m("id", {"id"});
	m.reset({{{"id", 7}}, {{"id", "B"}}});
	// The text "7" doesn't find the number 7. That row answers to the empty text instead, and
	// letter case counts.
	QCOMPARE(m.indexOf("7"), -1);
	QCOMPARE(m.indexOf(""), 0);
	QCOMPARE(m.indexOf("b"), -1);
	QCOMPARE(m.get("B"), (QJsonObject{{"id", "B"}}));
	QCOMPARE(m.get("nope"), QJsonObject());
	QCOMPARE(m.item(1), (QVariantMap{{"id", "B"}}));
	// A row past either end gives an empty map.
	QCOMPARE(m.item(2), QVariantMap());
	QCOMPARE(m.item(-1), QVariantMap());
}

QTEST_GUILESS_MAIN(TestJsonListModel)
#include "tst_jsonlistmodel.moc"
