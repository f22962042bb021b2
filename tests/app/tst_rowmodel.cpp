// The list base that the scrolled lists are built on: typed member roles,
// computed roles made once per row until the change that affects them (the
// rows of a number key, the text roles on a change of language), whole lists
// merged in place, a row put at its place by its sort key, and the search
// proxy that narrows the rows it already answered.
#include "rowfilter.h"
#include "rowmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

/* Rows {"id", "key", "at", "name"}; computed "shown" (the name in capitals,
 * counted) and "said" (a text role: the name after the language's word). */
class Calls : public RowModel
{
public:
	Calls()
		: RowModel("id",
			   {{"id", QMetaType::fromType<QString>()},
			    {"at", QMetaType::fromType<int>()},
			    {"missed", QMetaType::fromType<bool>()}},
			   {{"shown", false}, {"said", true}})
	{
		setSortKey("at", Qt::DescendingOrder);
	}

	mutable int computed = 0;
	QString word = "call";

protected:
	QVariant compute(const QJsonObject &row, int r) const override
	{
		++computed;
		if (r == role("shown"))
			return row.value("name").toString().toUpper();
		return word + QLatin1Char(' ') + row.value("name").toString();
	}
	QString numberKeyOf(const QJsonObject &row) const override
	{
		return row.value("key").toString();
	}
};

QJsonObject call(const QString &id, int at, const QString &key = QString())
{
	return {{"id", id}, {"at", at}, {"key", key}, {"name", id}};
}

/* "a,b,c" as rows a, b, c, each at 100 less than the one before. */
QList<QJsonObject> calls(const QString &written)
{
	QList<QJsonObject> out;
	int at = 1000;
	for (const QString &id : written.split(',', Qt::SkipEmptyParts))
		out << call(id, at -= 100);
	return out;
}

QStringList ids(const JsonListModel &m)
{
	QStringList out;
	for (const QJsonObject &row : m.rows())
		out << row.value("id").toString();
	return out;
}

/* The model's row notifications as short words. */
class Recorder : public QObject
{
public:
	explicit Recorder(QAbstractItemModel &m)
	{
		connect(&m, &QAbstractItemModel::rowsRemoved, this,
			[this](const QModelIndex &, int a, int b) { log << QString("remove %1 %2").arg(a).arg(b); });
		connect(&m, &QAbstractItemModel::rowsInserted, this,
			[this](const QModelIndex &, int a, int b) { log << QString("insert %1 %2").arg(a).arg(b); });
		connect(&m, &QAbstractItemModel::rowsMoved, this,
			[this](const QModelIndex &, int a, int, const QModelIndex &, int to) {
				log << QString("move %1 %2").arg(a).arg(to);
			});
		connect(&m, &QAbstractItemModel::dataChanged, this,
			[this](const QModelIndex &a, const QModelIndex &b, const QList<int> &which) {
				log << QString("change %1 %2").arg(a.row()).arg(b.row());
				roles << which;
			});
		connect(&m, &QAbstractItemModel::modelReset, this, [this] { log << "reset"; });
	}
	QStringList log;
	QList<QList<int>> roles;
};

/* Answers a search by the row's name; counts the rows it is asked of. */
class ByName : public RowFilter
{
public:
	explicit ByName(RowModel &m) : RowFilter(m), model_(m) {}
	mutable int asked = 0;

protected:
	QString textOf(int row) const override
	{
		return model_.rows().at(row).value("name").toString();
	}
	bool answers(int row, const QString &text) const override
	{
		++asked;
		return RowFilter::answers(row, text);
	}

private:
	RowModel &model_;
};

} // namespace

class TestRowModel : public QObject
{
	Q_OBJECT

private slots:
	void rolesAreTypedAndComputedOnce();
	void merge_data();
	void merge();
	void insertSortedTakesItsPlace();
	void aKeyTouchesItsRowsOnly();
	void aLanguageTouchesTheTextRoles();
	void searchNarrowsWhatItAnswered();
};

void TestRowModel::rolesAreTypedAndComputedOnce()
{
	Calls m;
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.merge({{{"id", "a"}, {"at", 5.0}, {"name", "Ann"}}, {{"id", "b"}, {"at", "x"}}});
	QCOMPARE(m.roleNames().value(m.role("said")), QByteArray("said"));
	const QModelIndex a = m.index(0);
	const QModelIndex b = m.index(1);
	QCOMPARE(m.data(a, m.role("at")), QVariant(5));
	QCOMPARE(m.data(a, m.role("missed")), QVariant(false));
	/* A member of another type reads as its type's empty value. */
	QCOMPARE(m.data(b, m.role("at")), QVariant(0));
	QCOMPARE(m.data(a, m.role("shown")), QVariant("ANN"));
	QCOMPARE(m.data(a, m.role("shown")), QVariant("ANN"));
	QCOMPARE(m.data(b, m.role("said")), QVariant("call "));
	QCOMPARE(m.computed, 2);
	QVERIFY(!m.data(a, m.role("said") + 1).isValid());
	QVERIFY(!m.data(m.index(2), m.role("said")).isValid());
}

void TestRowModel::merge_data()
{
	QTest::addColumn<QString>("before");
	QTest::addColumn<QString>("after");
	QTest::addColumn<QStringList>("signals_");

	QTest::newRow("identical") << "a,b,c" << "a,b,c" << QStringList();
	QTest::newRow("a page at the end") << "a,b" << "a,b,c,d" << QStringList{"insert 2 3"};
	QTest::newRow("a new call on top") << "b,c" << "a,b,c" << QStringList{"insert 0 0"};
	QTest::newRow("inside") << "a,d" << "a,b,c,d" << QStringList{"insert 1 2"};
	QTest::newRow("gone") << "a,b,c,d" << "a,d" << QStringList{"remove 1 2"};
	QTest::newRow("one moved far") << "a,b,c,d,e" << "b,c,d,e,a"
				       << QStringList{"remove 0 0", "insert 4 4"};
	QTest::newRow("to empty") << "a,b" << "" << QStringList{"remove 0 1"};
}

void TestRowModel::merge()
{
	QFETCH(QString, before);
	QFETCH(QString, after);
	QFETCH(QStringList, signals_);

	Calls m;
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.merge(calls(before));
	/* Rows keep their place: "at" is written in the order of each list,
	 * so that rows that stay are the same rows. */
	QList<QJsonObject> next;
	for (const QString &id : after.split(',', Qt::SkipEmptyParts))
		for (const QJsonObject &row : calls(before + "," + after))
			if (row.value("id").toString() == id) {
				next << row;
				break;
			}
	Recorder rec(m);
	m.merge(next);
	QCOMPARE(rec.log, signals_);
	QCOMPARE(m.rows(), next);
}

void TestRowModel::insertSortedTakesItsPlace()
{
	Calls m;
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.merge({call("c", 300), call("a", 100)});
	Recorder rec(m);
	QCOMPARE(m.insertSorted(call("b", 200)), 1);
	QCOMPARE(m.insertSorted(call("d", 400)), 0);
	QCOMPARE(m.insertSorted(call("e", 100)), 4);
	/* A row that is there moves to its new place. */
	QCOMPARE(m.insertSorted(call("a", 500)), 0);
	QCOMPARE(ids(m), (QStringList{"a", "d", "c", "b", "e"}));
	QCOMPARE(rec.log, (QStringList{"insert 1 1", "insert 0 0", "insert 4 4", "change 3 3", "move 3 0"}));
}

void TestRowModel::aKeyTouchesItsRowsOnly()
{
	Calls m;
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.merge({call("a", 5, "k1"), call("b", 4, "k2"), call("c", 3, "k2"), call("d", 2, "k1"),
		 call("e", 1, "")});
	for (int i = 0; i < m.count(); ++i)
		m.data(m.index(i), m.role("shown"));
	const int before = m.computed;
	Recorder rec(m);
	m.touchKeys({"k2"});
	QCOMPARE(rec.log, (QStringList{"change 1 2"}));
	QCOMPARE(rec.roles.at(0), (QList<int>{m.role("shown"), m.role("said")}));
	m.touchKeys({"k1", "zz"});
	QCOMPARE(rec.log, (QStringList{"change 1 2", "change 0 0", "change 3 3"}));
	/* The rows of other keys keep what they made. */
	for (int i = 0; i < m.count(); ++i)
		m.data(m.index(i), m.role("shown"));
	QCOMPARE(m.computed, before + 4);
}

void TestRowModel::aLanguageTouchesTheTextRoles()
{
	Calls m;
	QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
	m.merge(calls("a,b"));
	QCOMPARE(m.data(m.index(1), m.role("said")), QVariant("call b"));
	QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
	m.word = "appel";
	/* Two for one change: the catalogue out, the new one in. */
	QEvent out(QEvent::LanguageChange);
	QEvent in(QEvent::LanguageChange);
	QCoreApplication::sendEvent(QCoreApplication::instance(), &out);
	QCoreApplication::sendEvent(QCoreApplication::instance(), &in);
	QVERIFY(changed.wait());
	QCOMPARE(changed.size(), 1);
	QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
	QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
	QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{m.role("said")});
	QCOMPARE(m.data(m.index(1), m.role("said")), QVariant("appel b"));
}

void TestRowModel::searchNarrowsWhatItAnswered()
{
	Calls m;
	m.merge({{{"id", "1"}, {"at", 3}, {"name", "Hélène Côté"}},
		 {{"id", "2"}, {"at", 2}, {"name", "Helen Smith"}},
		 {{"id", "3"}, {"at", 1}, {"name", "Bob"}}});
	ByName shown(m);
	QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
	shown.setFilter("hel");
	QCOMPARE(shown.rowCount(), 2);
	shown.asked = 0;
	shown.setFilter("hele");
	QCOMPARE(shown.rowCount(), 2);
	QCOMPARE(shown.asked, 2);
	shown.setFilter("helene c");
	QCOMPARE(shown.rowCount(), 1);
	QCOMPARE(shown.data(shown.index(0, 0), m.role("id")), QVariant("1"));
	/* A search that is no longer an extension asks every row again. */
	shown.asked = 0;
	shown.setFilter("bob");
	QCOMPARE(shown.asked, 3);
	QCOMPARE(shown.rowCount(), 1);

	/* A row that comes in is answered where it stands, in place. */
	Recorder rec(shown);
	m.insertSorted({{"id", "4"}, {"at", 5}, {"name", "Bobby"}});
	m.insertSorted({{"id", "5"}, {"at", 4}, {"name", "Alice"}});
	QCOMPARE(rec.log, (QStringList{"insert 0 0"}));
	QCOMPARE(shown.rowCount(), 2);
	shown.setFilter("");
	QCOMPARE(shown.rowCount(), 5);
}

QTEST_GUILESS_MAIN(TestRowModel)
#include "tst_rowmodel.moc"
