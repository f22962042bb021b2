// The people lists as models, each under Qt's model checker: the contacts'
// rows with their avatar letter and number line, each row read whole as
// the callers read it and kept in place when a new list keeps it, the
// history's rows with
// their title, second line and day, remade when a contact of their number
// changes (those rows only) or the language changes, and the history page's
// view of them (all calls or the missed ones, a day header on the first
// call of each day, the missed count, the times and days that follow the
// clock while the page is on screen), and the voicemail messages with who
// called and their marks read from whatever the service sent.
#include "contacts.h"
#include "contactsfilter.h"
#include "contactstamps.h"
#include "fake_link.h"
#include "history.h"
#include "historyshown.h"
#include "shifted_wallclock.h"
#include "voicemailrows.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

QJsonObject contact(const QString &id, const QString &name, const QString &number,
		    const QString &book = QStringLiteral("personal"))
{
	return {{"id", id}, {"name", name}, {"book", book},
		{"phones", QJsonArray{QJsonObject{{"id", "p"}, {"number", number}}}}};
}

/* The value of the named role of a row. */
QVariant roleOf(const QAbstractItemModel &model, int row, const QByteArray &name)
{
	return model.index(row, 0).data(model.roleNames().key(name, -1));
}

/* What a list view keeps of the rows it holds: "number|header|first"
 * each, made when a row comes and made again when the row at that place
 * is told changed. */
struct RowMirror {
	explicit RowMirror(const QAbstractItemModel &listed) : model(listed)
	{
		rows = now();
		QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
				 [this](const QModelIndex &, int first, int last) {
					 for (int i = first; i <= last; ++i)
						 rows.insert(i, row(i));
				 });
		QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
				 [this](const QModelIndex &, int first, int last) {
					 rows.remove(first, last - first + 1);
				 });
		QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
				 [this](const QModelIndex &first, const QModelIndex &last) {
					 for (int i = first.row(); i <= last.row(); ++i)
						 rows[i] = row(i);
				 });
	}
	QString row(int i) const
	{
		return roleOf(model, i, "number").toString() +
		       (roleOf(model, i, "header").toBool() ? "|header" : "|") +
		       (roleOf(model, i, "first").toBool() ? "|first" : "|");
	}
	/* The rows as the model has them now. */
	QStringList now() const
	{
		QStringList out;
		for (int i = 0; i < model.rowCount(); ++i)
			out << row(i);
		return out;
	}

	const QAbstractItemModel &model;
	QStringList rows;
};

/* The rows told in or out by the spied notifications. */
int rowsOf(const QSignalSpy &spy)
{
	int rows = 0;
	for (const QList<QVariant> &args : spy)
		rows += args.at(2).toInt() - args.at(1).toInt() + 1;
	return rows;
}

/* The rows told changed by the spied dataChanged. */
int changedRowsOf(const QSignalSpy &spy)
{
	int rows = 0;
	for (const QList<QVariant> &args : spy)
		rows += args.at(1).value<QModelIndex>().row() - args.at(0).value<QModelIndex>().row() + 1;
	return rows;
}

/* The people list under the model checker, as the core's lists reach it. */
struct ListedContacts {
	explicit ListedContacts(const QString &dir) : contacts(link, dir), tester(contacts.model()) {}

	/* The books' contacts as the core lists them after a change. */
	bool list(const QJsonArray &records, const QJsonArray &books = {})
	{
		return link.speak({{"ev", "contacts.changed"}, {"books", books}, {"contacts", records}});
	}
	bool listDirectory(const QJsonArray &entries, const QString &name = {})
	{
		return link.speak({{"ev", "directory.changed"}, {"name", name}, {"entries", entries}});
	}
	const ContactRows &rows() const { return contacts.model(); }

	FakeLink link;
	Contacts contacts;
	QAbstractItemModelTester tester;
};

const QJsonArray salesBook{QJsonObject{{"id", "b1"}, {"name", "Sales"}}};

/* The history of the file in dir, read, with the history page's view of
 * it under the model checker. */
struct ShownHistory {
	explicit ShownHistory(const QString &dir)
		: contacts(link, dir), history(link, contacts, dir), shown((history.load(), history)),
		  tester(&shown)
	{
	}

	FakeLink link;
	Contacts contacts;
	History history;
	HistoryShown shown;
	QAbstractItemModelTester tester;
};

} // namespace

class TestPeopleRows : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void contactRowsShowTheirLine();
	void contactRowsReadWhole_data();
	void contactRowsReadWhole();
	void aNewContactListKeepsTheRowsThatStay();
	void aSyncChangesOnlyTheRowsThatChanged_data();
	void aSyncChangesOnlyTheRowsThatChanged();
	void aDirectoryThatComesAgainChangesOnlyItsNewRows();
	void aDirectoryOfThousandsOfRunsIsTakenInRuns_data();
	void aDirectoryOfThousandsOfRunsIsTakenInRuns();
	void aContactChangeRemakesTheRowsOfItsNumber();
	void aLanguageChangeRemakesTheTexts();
	void theMissedCallsKeepTheirDayHeaders();
	void theTimesFollowTheClockOnScreen();
	void voicemailRowsReadWhatTheServiceSent_data();
	void voicemailRowsReadWhatTheServiceSent();
	void aNewVoicemailListKeepsTheRowsThatStay();

private:
	/* history.json of this computer: calls of these numbers, missed or
	 * not, at these times, newest first. */
	void writeHistory(const QList<std::tuple<QString, bool, qint64>> &calls);

	QTemporaryDir dir_;
};

void TestPeopleRows::init()
{
	QVERIFY(dir_.isValid());
	QFile::remove(dir_.filePath("history.json"));
}

void TestPeopleRows::writeHistory(const QList<std::tuple<QString, bool, qint64>> &calls)
{
	QJsonArray rows;
	for (const auto &[number, missed, started] : calls)
		rows.append(QJsonObject{{"id", QStringLiteral("c%1").arg(started)}, {"number", number},
					{"name", number}, {"dir", "in"}, {"missed", missed},
					{"started", started}, {"duration", missed ? 0 : 65}});
	QFile file(dir_.filePath("history.json"));
	QVERIFY(file.open(QIODevice::WriteOnly));
	file.write(QJsonDocument(rows).toJson());
}

void TestPeopleRows::contactRowsShowTheirLine()
{
	ListedContacts listed(dir_.path());
	QVERIFY(listed.listDirectory(
		{QJsonObject{{"name", "Reception"}, {"number", "5145550100"}}}, "Acme"));
	QVERIFY(listed.list({contact("1", "émile", "4385550101"),
			     contact("2", "Bea", "4385550102", "b1"), contact("3", "", "4385550103")},
			    salesBook));

	/* By name: the letter, then the line. */
	const QHash<QString, QPair<QString, QString>> expected = {
		{"", {"?", "(438) 555-0103"}},
		{"Bea", {"B", "(438) 555-0102  ·  Sales"}},
		{"émile", {"É", "(438) 555-0101"}},
		{"Reception", {"R", "(514) 555-0100  ·  Directory"}},
	};
	const ContactRows &rows = listed.rows();
	QCOMPARE(rows.count(), expected.size());
	for (int i = 0; i < rows.count(); ++i) {
		const QString name = roleOf(rows, i, "name").toString();
		QVERIFY2(expected.contains(name), qPrintable(name));
		QCOMPARE(roleOf(rows, i, "initial").toString(), expected.value(name).first);
		QCOMPARE(roleOf(rows, i, "numberLine").toString(), expected.value(name).second);
	}
}

void TestPeopleRows::contactRowsReadWhole_data()
{
	QTest::addColumn<QJsonObject>("record");
	QTest::addColumn<QJsonObject>("entry");
	QTest::addColumn<QJsonObject>("read");

	const QJsonObject primaryLast{
		{"id", "c1"}, {"name", "Zoé Åström"}, {"company", "Café"}, {"favorite", true},
		{"primary_phone", "p2"},
		{"phones", QJsonArray{QJsonObject{{"id", "p1"}, {"number", "4385550101"}},
				      QJsonObject{{"id", "p2"}, {"number", "5145550102"}}}}};
	QTest::newRow("a contact of two numbers, the primary last")
		<< primaryLast << QJsonObject()
		<< QJsonObject{{"id", "c1"}, {"name", "Zoé Åström"}, {"number", "5145550102"},
			       {"company", "Café"}, {"favorite", true}, {"source", "local"},
			       {"bookName", ""}, {"numbers", QJsonArray{"4385550101", "5145550102"}},
			       {"contact", primaryLast}};
	const QJsonObject one = contact("c2", "Bea", "4385550103", "b1");
	QTest::newRow("a shared book's contact of one number")
		<< one << QJsonObject()
		<< QJsonObject{{"id", "c2"}, {"name", "Bea"}, {"number", "4385550103"},
			       {"company", ""}, {"favorite", false}, {"source", "shared"},
			       {"bookName", "Sales"}, {"contact", one}};
	const QJsonObject none{{"id", "c3"}, {"name", "Noa"}};
	QTest::newRow("a contact without a number")
		<< none << QJsonObject()
		<< QJsonObject{{"id", "c3"}, {"name", "Noa"}, {"number", ""}, {"company", ""},
			       {"favorite", false}, {"source", "local"}, {"bookName", ""},
			       {"numbers", QJsonArray()}, {"contact", none}};
	QTest::newRow("a colleague with an extension")
		<< QJsonObject()
		<< QJsonObject{{"name", "Desk"}, {"number", "5145550100"}, {"extension", "204"}}
		<< QJsonObject{{"id", "dir:5145550100"}, {"name", "Desk"}, {"number", "5145550100"},
			       {"source", "directory"}, {"numbers", QJsonArray{"5145550100", "204"}}};
	QTest::newRow("a colleague without one")
		<< QJsonObject()
		<< QJsonObject{{"name", "Hall"}, {"number", "205"}}
		<< QJsonObject{{"id", "dir:205"}, {"name", "Hall"}, {"number", "205"},
			       {"source", "directory"}};
}

void TestPeopleRows::contactRowsReadWhole()
{
	QFETCH(QJsonObject, record);
	QFETCH(QJsonObject, entry);
	QFETCH(QJsonObject, read);
	ListedContacts listed(dir_.path());
	if (!entry.isEmpty())
		QVERIFY(listed.listDirectory({entry}));
	if (!record.isEmpty())
		QVERIFY(listed.list({record}, salesBook));

	const ContactRows &rows = listed.rows();
	const QString id = read.value("id").toString();
	QCOMPARE(rows.count(), 1);
	QCOMPARE(rows.get(id), read);
	QCOMPARE(rows.item(0), read.toVariantMap());
	for (const QString member : {"id", "name", "number", "source", "bookName"})
		QCOMPARE(roleOf(rows, 0, member.toUtf8()).toString(), read.value(member).toString());
	QCOMPARE(roleOf(rows, 0, "favorite").toBool(), read.value("favorite").toBool());
	QCOMPARE(roleOf(rows, 0, "contact").toMap(), read.value("contact").toObject().toVariantMap());
	/* A row handed back by the screens reads as the row it came from. */
	QCOMPARE(ContactRow::ofJson(read).toJson(), read);
}

void TestPeopleRows::aNewContactListKeepsTheRowsThatStay()
{
	ListedContacts listed(dir_.path());
	const Contacts &contacts = listed.contacts;
	const ContactRows &rows = listed.rows();
	const auto list = [&](const QJsonArray &records) { return listed.list(records); };
	QVERIFY(list({contact("a", "Ada", "5145550101"), contact("b", "Bob", "5145550102"),
		      contact("c", "Cy", "5145550103")}));
	QVERIFY(listed.listDirectory({QJsonObject{{"name", "Dan Desk"}, {"number", "204"}}}));
	QCOMPARE(roleOf(rows, 3, "id").toString(), QString("dir:204"));
	QCOMPARE(roleOf(rows, 2, "initial").toString(), QString("C"));

	QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
	QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
	QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
	/* Bob goes, Cy is renamed Abe (and moves first), Dee comes; the
	 * directory's row stays with the list. */
	QVERIFY(list({contact("a", "Ada", "5145550101"), contact("c", "Abe", "5145550103"),
		      contact("d", "Dee", "5145550104")}));
	QStringList ids;
	for (int i = 0; i < rows.count(); ++i)
		ids << roleOf(rows, i, "id").toString();
	QCOMPARE(ids, (QStringList{"c", "a", "dir:204", "d"}));
	QCOMPARE(roleOf(rows, 0, "initial").toString(), QString("A"));
	QCOMPARE(contacts.lookupName("5145550103"), QString("Abe"));
	QVERIFY(contacts.lookupName("5145550102").isEmpty());
	QCOMPARE(reset.count(), 0);
	/* Out went Bob and one of the two rows that changed order. */
	QCOMPARE(rowsOf(removed), 2);

	/* The same list again changes nothing. */
	removed.clear();
	changed.clear();
	QVERIFY(list({contact("a", "Ada", "5145550101"), contact("c", "Abe", "5145550103"),
		      contact("d", "Dee", "5145550104")}));
	QCOMPARE(removed.count(), 0);
	QCOMPARE(changed.count(), 0);
	QCOMPARE(reset.count(), 0);
}

namespace {

/* An office's contacts as a sync brings them: few names for many people
 * (three of each name here), in the order the core keeps them. */
QJsonArray officeContacts(int count)
{
	static const char *const names[] = {"Sam Roy", "Léa Côté", "Ann Lee", "Zoé Wu"};
	QJsonArray records;
	for (int i = 0; i < count; ++i)
		records.append(contact(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')),
				       QString::fromUtf8(names[i % 4]),
				       QStringLiteral("514555%1").arg(i, 4, 10, QLatin1Char('0'))));
	return records;
}

QJsonArray reversed(const QJsonArray &records)
{
	QJsonArray out;
	for (qsizetype i = records.size(); i-- > 0;)
		out.append(records.at(i));
	return out;
}

} // namespace

void TestPeopleRows::aSyncChangesOnlyTheRowsThatChanged_data()
{
	QTest::addColumn<QJsonArray>("synced");
	QTest::addColumn<int>("inserted");
	QTest::addColumn<int>("removed");
	QTest::addColumn<int>("changed");
	/* Rows made anew from their records. */
	QTest::addColumn<int>("built");
	/* The lists come with their records' stamps made where they were
	 * read. */
	QTest::addColumn<bool>("stamped");

	const QJsonArray office = officeContacts(120);
	QJsonArray more = office;
	more.append(contact("c999", "Sam Roy", "4385550199"));
	QJsonArray moved = office;
	QJsonObject company = office.at(7).toObject();
	company.insert("company", "Acme");
	moved.replace(7, company);
	QJsonArray fewer = office;
	fewer.removeAt(30);
	for (const bool stamped : {false, true}) {
		const char *const read = stamped ? ", stamped" : "";
		QTest::addRow("nothing new%s", read) << office << 0 << 0 << 0 << 0 << stamped;
		QTest::addRow("nothing new, in another order%s", read)
			<< reversed(office) << 0 << 0 << 0 << 0 << stamped;
		QTest::addRow("one contact more%s", read) << more << 1 << 0 << 0 << 1 << stamped;
		QTest::addRow("one contact changed%s", read) << moved << 0 << 0 << 1 << 1 << stamped;
		QTest::addRow("one contact less%s", read) << fewer << 0 << 1 << 0 << 0 << stamped;
	}
}

void TestPeopleRows::aSyncChangesOnlyTheRowsThatChanged()
{
	QFETCH(QJsonArray, synced);
	QFETCH(int, inserted);
	QFETCH(int, removed);
	QFETCH(int, changed);
	QFETCH(int, built);
	QFETCH(bool, stamped);
	ListedContacts listed(dir_.path());
	const Contacts &contacts = listed.contacts;
	const auto list = [&](const QJsonArray &records) {
		QJsonObject ev{{"ev", "contacts.changed"}, {"contacts", records}};
		if (stamped)
			ContactStamps::stamp(ev);
		return listed.link.speak(ev);
	};
	QVERIFY(list(officeContacts(120)));
	/* A row's record text stays the same bytes while the row is not
	 * made again. */
	const auto recordsHeld = [&] {
		QSet<const char *> held;
		for (const ContactRow &row : contacts.model().rows())
			held.insert(contacts.ownerOf(row.number)->record.constData());
		return held;
	};
	const QSet<const char *> before = recordsHeld();

	QSignalSpy reset(&listed.rows(), &QAbstractItemModel::modelReset);
	QSignalSpy in(&listed.rows(), &QAbstractItemModel::rowsInserted);
	QSignalSpy out(&listed.rows(), &QAbstractItemModel::rowsRemoved);
	QSignalSpy touched(&listed.rows(), &QAbstractItemModel::dataChanged);
	QSignalSpy relisted(&contacts, &Contacts::changed);
	QVERIFY(list(synced));
	QCOMPARE(reset.count(), 0);
	QCOMPARE(rowsOf(in), inserted);
	QCOMPARE(in.count(), inserted);
	QCOMPARE(rowsOf(out), removed);
	QCOMPARE(out.count(), removed);
	QCOMPARE(changedRowsOf(touched), changed);
	QCOMPARE(listed.rows().count(), int(synced.size()));
	QCOMPARE((recordsHeld() - before).size(), built);
	/* Nothing new: nothing that follows the list is woken. */
	QCOMPARE(relisted.count(), inserted + removed + changed ? 1 : 0);
	/* Whatever order the list came in, the rows stand in one order. */
	ListedContacts fresh(dir_.path());
	QVERIFY(fresh.list(reversed(synced)));
	for (int i = 0; i < fresh.rows().count(); ++i)
		QCOMPARE(roleOf(fresh.rows(), i, "id"), roleOf(listed.rows(), i, "id"));
}

void TestPeopleRows::aDirectoryThatComesAgainChangesOnlyItsNewRows()
{
	ListedContacts listed(dir_.path());
	QVERIFY(listed.list(officeContacts(40)));
	QJsonArray office;
	for (int i = 0; i < 30; ++i)
		office.append(QJsonObject{{"name", QStringLiteral("Desk %1").arg(i)},
					  {"number", QStringLiteral("20%1").arg(i)}});
	QVERIFY(listed.listDirectory(office));
	QSignalSpy in(&listed.rows(), &QAbstractItemModel::rowsInserted);
	QSignalSpy out(&listed.rows(), &QAbstractItemModel::rowsRemoved);
	QSignalSpy touched(&listed.rows(), &QAbstractItemModel::dataChanged);
	QSignalSpy reset(&listed.rows(), &QAbstractItemModel::modelReset);
	QSignalSpy relisted(&listed.contacts, &Contacts::changed);
	QSignalSpy renamed(&listed.contacts, &Contacts::namesChanged);

	/* The same directory: nothing that follows the list is woken. */
	QVERIFY(listed.listDirectory(office));
	QCOMPARE(in.count() + out.count() + touched.count() + reset.count(), 0);
	QCOMPARE(relisted.count(), 0);

	/* One colleague more: one row in, the names of its numbers told. */
	office.append(QJsonObject{{"name", "Hall"}, {"number", "5145550999"}, {"extension", "299"}});
	QVERIFY(listed.listDirectory(office));
	QCOMPARE(rowsOf(in), 1);
	QCOMPARE(out.count() + touched.count() + reset.count(), 0);
	QCOMPARE(relisted.count(), 1);
	QCOMPARE(renamed.count(), 1);
	QCOMPARE(renamed.at(0).at(0).value<QSet<QString>>(), (QSet<QString>{"5145550999", "299"}));
	QCOMPARE(listed.contacts.lookupName("299"), QString("Hall"));
	QCOMPARE(listed.rows().count(), 71);
}

namespace {

/* A company directory of n desks, every one of the kept ones, whose names
 * fall between those of officeNames' contacts. */
QJsonArray desks(int n, const std::function<bool(int)> &kept)
{
	QJsonArray entries;
	for (int i = 0; i < n; ++i)
		if (kept(i))
			entries.append(QJsonObject{{"name", QStringLiteral("Name %1").arg(3 * i + 1, 5, 10, QLatin1Char('0'))},
						   {"number", QStringLiteral("2%1").arg(i, 5, 10, QLatin1Char('0'))}});
	return entries;
}

/* n contacts of the user's own, named "Name 00000", "Name 00003"... */
QJsonArray officeNames(int n)
{
	QJsonArray records;
	for (int i = 0; i < n; ++i)
		records.append(contact(QStringLiteral("c%1").arg(i), QStringLiteral("Name %1").arg(3 * i, 5, 10, QLatin1Char('0')),
				       QStringLiteral("514555%1").arg(i, 4, 10, QLatin1Char('0'))));
	return records;
}

/* The ids of the rows of a model, in order. */
QStringList idsOf(const QAbstractItemModel &model)
{
	QStringList ids;
	for (int i = 0; i < model.rowCount(); ++i)
		ids << roleOf(model, i, "id").toString();
	return ids;
}

} // namespace

void TestPeopleRows::aDirectoryOfThousandsOfRunsIsTakenInRuns_data()
{
	QTest::addColumn<QJsonArray>("before");
	QTest::addColumn<QJsonArray>("after");
	const auto all = [](int) { return true; };
	const auto even = [](int i) { return i % 2 == 0; };
	const auto odd = [](int i) { return i % 2 == 1; };
	QTest::newRow("half goes") << desks(3000, all) << desks(3000, even);
	QTest::newRow("half comes back") << desks(3000, even) << desks(3000, all);
	QTest::newRow("every desk another") << desks(3000, even) << desks(3000, odd);
	/* A number twice: its rows are taken as they come. */
	QJsonArray twice = desks(3000, even);
	twice.append(twice.at(7));
	QTest::newRow("a number twice") << desks(3000, all) << twice;
	QTest::newRow("all go") << desks(3000, all) << QJsonArray();
}

/* A directory whose change takes thousands of runs of rows in and out
 * among the user's contacts is taken in runs, never by a reset that
 * would make every row the screen shows again: the rows and a search's
 * rows over them come out as a fresh list's. */
void TestPeopleRows::aDirectoryOfThousandsOfRunsIsTakenInRuns()
{
	QFETCH(QJsonArray, before);
	QFETCH(QJsonArray, after);
	ListedContacts listed(dir_.path());
	ContactsFilter searched(listed.contacts);
	QAbstractItemModelTester searchTester(&searched);
	searched.setFilter("0");
	QVERIFY(listed.list(officeNames(1000)));
	QVERIFY(listed.listDirectory(before));
	/* The screen has read the rows it shows. */
	for (int i = 0; i < 40; ++i)
		QVERIFY(!roleOf(listed.rows(), i, "numberLine").toString().isEmpty());

	QSignalSpy reset(&listed.rows(), &QAbstractItemModel::modelReset);
	QSignalSpy in(&listed.rows(), &QAbstractItemModel::rowsInserted);
	QSignalSpy out(&listed.rows(), &QAbstractItemModel::rowsRemoved);
	QSignalSpy searchReset(&searched, &QAbstractItemModel::modelReset);
	QVERIFY(listed.listDirectory(after));
	QCOMPARE(reset.count() + searchReset.count(), 0);
	QVERIFY(in.count() + out.count() > 0);

	ListedContacts fresh(dir_.path());
	ContactsFilter freshSearched(fresh.contacts);
	freshSearched.setFilter("0");
	QVERIFY(fresh.list(officeNames(1000)));
	QVERIFY(fresh.listDirectory(after));
	QCOMPARE(idsOf(listed.rows()), idsOf(fresh.rows()));
	QCOMPARE(idsOf(searched), idsOf(freshSearched));
	for (int i = 0; i < listed.rows().count(); i += 97)
		QCOMPARE(roleOf(listed.rows(), i, "numberLine"), roleOf(fresh.rows(), i, "numberLine"));
	QCOMPARE(listed.contacts.lookupName("200006"), fresh.contacts.lookupName("200006"));
}

void TestPeopleRows::aContactChangeRemakesTheRowsOfItsNumber()
{
	const qint64 now = QDateTime::currentSecsSinceEpoch();
	writeHistory({{"5145550100", false, now}, {"4385550199", true, now - 60},
		      {"514-555-0100", true, now - 120}});
	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	history.load();
	HistoryRows &rows = *history.shown();
	QAbstractItemModelTester tester(&rows);
	for (int i = 0; i < rows.count(); ++i)
		QCOMPARE(roleOf(rows, i, "known").toBool(), false);
	QCOMPARE(roleOf(rows, 0, "titleText").toString(), QString("(514) 555-0100"));

	QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
	QVERIFY(link.speak({{"ev", "contacts.changed"},
			    {"contacts", QJsonArray{contact("1", "Reception", "5145550100")}}}));

	/* Both forms of the number, and no other row. */
	QSet<int> touched;
	for (const QList<QVariant> &args : std::as_const(changed)) {
		const auto first = args.at(0).value<QModelIndex>().row();
		const auto last = args.at(1).value<QModelIndex>().row();
		for (int i = first; i <= last; ++i)
			touched.insert(i);
	}
	QCOMPARE(touched, (QSet<int>{0, 2}));
	QCOMPARE(roleOf(rows, 0, "titleText").toString(), QString("Reception"));
	QCOMPARE(roleOf(rows, 0, "secondLine").toString(), QString("(514) 555-0100  ·  1:05"));
	QVERIFY(roleOf(rows, 2, "known").toBool());
	QVERIFY(!roleOf(rows, 1, "known").toBool());
	QCOMPARE(roleOf(rows, 1, "titleText").toString(), QString("(438) 555-0199"));

	/* A change that renames nobody touches no row. */
	changed.clear();
	QVERIFY(link.speak({{"ev", "contacts.changed"},
			    {"contacts", QJsonArray{contact("1", "Reception", "5145550100")}}}));
	QCOMPARE(changed.count(), 0);
}

void TestPeopleRows::aLanguageChangeRemakesTheTexts()
{
	/* Ten days ago: a date in words of the language. */
	const QDateTime then = QDateTime::currentDateTime().addDays(-10);
	writeHistory({{"5145550100", true, then.toSecsSinceEpoch()}});
	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	history.load();
	HistoryRows &rows = *history.shown();
	QLocale::setDefault(QLocale(QLocale::English, QLocale::Canada));
	const QString english = roleOf(rows, 0, "dayText").toString();
	QVERIFY(english.contains(QLocale().monthName(then.date().month())));

	QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
	QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada));
	QEvent languageChange(QEvent::LanguageChange);
	QCoreApplication::sendEvent(QCoreApplication::instance(), &languageChange);
	QVERIFY(changed.wait());
	const QList<int> roles = changed.first().at(2).value<QList<int>>();
	QVERIFY(roles.contains(rows.role("dayText")));
	QVERIFY(roles.contains(rows.role("secondLine")));
	QVERIFY(!roles.contains(rows.role("titleText")));
	QVERIFY(roleOf(rows, 0, "dayText").toString().contains(QLocale().monthName(then.date().month())));
	QVERIFY(roleOf(rows, 0, "dayText").toString() != english);
	QLocale::setDefault(QLocale::c());
}

void TestPeopleRows::theMissedCallsKeepTheirDayHeaders()
{
	const QDateTime noon(QDate::currentDate(), QTime(12, 0));
	const qint64 today = noon.toSecsSinceEpoch();
	const qint64 yesterday = noon.addDays(-1).toSecsSinceEpoch();
	writeHistory({{"5145550101", false, today}, {"5145550102", true, today - 60},
		      {"5145550103", false, yesterday}, {"5145550104", true, yesterday - 60},
		      {"5145550105", true, yesterday - 120}});
	ShownHistory page(dir_.path());
	History &history = page.history;
	HistoryShown &shown = page.shown;
	QCOMPARE(shown.missedCount(), 3);

	const auto listed = [&] {
		QList<QPair<QString, bool>> rows;
		for (int i = 0; i < shown.rowCount(); ++i)
			rows.append({roleOf(shown, i, "number").toString(),
				     roleOf(shown, i, "header").toBool()});
		return rows;
	};
	QCOMPARE(listed(), (QList<QPair<QString, bool>>{{"5145550101", true}, {"5145550102", false},
							{"5145550103", true}, {"5145550104", false},
							{"5145550105", false}}));

	/* A view, connected after the list, holds every row's header and
	 * top flags as they were told: it is told each change for the row
	 * it holds at that place once it has taken the rows' coming and
	 * going. */
	RowMirror view(shown);
	shown.setMissedOnly(true);
	QCOMPARE(listed(), (QList<QPair<QString, bool>>{{"5145550102", true}, {"5145550104", true},
							{"5145550105", false}}));
	QCOMPARE(view.rows, view.now());
	shown.setMissedOnly(false);
	QCOMPARE(view.rows, view.now());
	shown.setMissedOnly(true);

	/* A missed call of now comes in at the top, counted. */
	QSignalSpy count(&shown, &HistoryShown::missedCountChanged);
	history.addEnded({{"call", "c9"}, {"dir", "in"}, {"peer", "sip:5145550106@pbx"}}, 0, false);
	QCOMPARE(count.count(), 1);
	QCOMPARE(shown.missedCount(), 4);
	QCOMPARE(roleOf(shown, 0, "number").toString(), QString("5145550106"));
	QVERIFY(roleOf(shown, 0, "header").toBool());
	QVERIFY(!roleOf(shown, 1, "header").toBool());
	QCOMPARE(view.rows, view.now());
	QVERIFY(view.rows.at(0).endsWith("|header|first"));
	QCOMPARE(view.rows.at(1), QString("5145550102||"));
}

/* A call that ended at a minute's start (its 65 s counted from its end)
 * reads "just now" until the minute turns, and "1 min ago" once it has, while the page is on screen: the times of the
 * rows are made again, nothing else, the rows staying where they are. A
 * page hidden over the day's turn is told at once when it shows again, its
 * days too. */
void TestPeopleRows::theTimesFollowTheClockOnScreen()
{
	const QDateTime minute(QDate(2026, 3, 10), QTime(23, 58));
	writeHistory({{"5145550101", false, minute.toSecsSinceEpoch() - 65},
		      {"5145550102", false, minute.addDays(-1).toSecsSinceEpoch()}});
	ShiftedWallClock clock;
	clock.setBefore(minute.addSecs(60), 1000);
	QLocale::setDefault(QLocale(QLocale::English, QLocale::Canada));
	ShownHistory page(dir_.path());
	HistoryShown &shown = page.shown;
	QCOMPARE(roleOf(shown, 0, "timeText").toString(), QString("just now"));
	QCOMPARE(roleOf(shown, 0, "dayText").toString(), QString("Today"));
	QCOMPARE(roleOf(shown, 1, "dayText").toString(), QString("Yesterday"));

	QSignalSpy changed(&shown, &QAbstractItemModel::dataChanged);
	QSignalSpy reset(&shown, &QAbstractItemModel::modelReset);
	QSignalSpy moved(&shown, &QAbstractItemModel::layoutChanged);
	shown.setOnScreen(true);
	changed.clear();
	QTRY_COMPARE_WITH_TIMEOUT(roleOf(shown, 0, "timeText").toString(), QString("1 min ago"), 30000);
	QCOMPARE(changed.count(), 1);
	QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{shown.roleNames().key("timeText")});
	QCOMPARE(reset.count() + moved.count(), 0);

	/* Hidden, then back the next day. */
	shown.setOnScreen(false);
	changed.clear();
	clock.set(minute.addSecs(3 * 60));
	QCOMPARE(changed.count(), 0);
	shown.setOnScreen(true);
	QCOMPARE(changed.count(), 1);
	QCOMPARE(roleOf(shown, 0, "timeText").toString(), QString("3 min ago"));
	QCOMPARE(roleOf(shown, 0, "dayText").toString(), QString("Yesterday"));
	QCOMPARE(roleOf(shown, 1, "dayText").toString(),
		 QLocale().toString(minute.addDays(-1).date(), QStringLiteral("dddd d MMMM")));
	QCOMPARE(reset.count() + moved.count(), 0);
	QLocale::setDefault(QLocale::c());
}

void TestPeopleRows::voicemailRowsReadWhatTheServiceSent_data()
{
	QTest::addColumn<QJsonObject>("message");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("read");
	QTest::addColumn<int>("line");
	QTest::addColumn<QString>("receivedAt");

	const QJsonObject base{{"id", "a1"}, {"line", 2}, {"received_at", "2026-01-05T09:30:00Z"},
			       {"read", true}, {"saved", true}, {"duration_ms", 30000}};
	const auto with = [&](const QJsonObject &fields) {
		QJsonObject m = base;
		for (auto it = fields.begin(); it != fields.end(); ++it)
			m.insert(it.key(), it.value());
		return m;
	};
	QTest::newRow("name and number")
		<< with({{"from", QJsonObject{{"name", " Anne Roy "}, {"number", "5145550100"}}}})
		<< "Anne Roy" << "5145550100" << true << 2 << "2026-01-05T09:30:00Z";
	QTest::newRow("nobody") << with({{"from", QJsonObject{}}}) << "" << "" << true << 2
				<< "2026-01-05T09:30:00Z";
	QTest::newRow("a text that is a number")
		<< with({{"from", "+1 (514) 555-0100"}}) << "" << "+1 (514) 555-0100" << true << 2
		<< "2026-01-05T09:30:00Z";
	QTest::newRow("a number") << with({{"from", 5145550100.0}}) << "" << "5145550100" << true << 2
				  << "2026-01-05T09:30:00Z";
	QTest::newRow("wrong types") << with({{"from", "Front desk"}, {"line", "one"}, {"read", "yes"},
					      {"received_at", 17}})
				     << "Front desk" << "" << false << 0 << "";
}

void TestPeopleRows::voicemailRowsReadWhatTheServiceSent()
{
	QFETCH(QJsonObject, message);
	QFETCH(QString, name);
	QFETCH(QString, number);
	QFETCH(bool, read);
	QFETCH(int, line);
	QFETCH(QString, receivedAt);
	VoicemailRows rows;
	QAbstractItemModelTester tester(&rows);
	rows.merge({message});
	QCOMPARE(roleOf(rows, 0, "callerName").toString(), name);
	QCOMPARE(roleOf(rows, 0, "callerNumber").toString(), number);
	QCOMPARE(roleOf(rows, 0, "isRead").toBool(), read);
	QCOMPARE(roleOf(rows, 0, "line").toInt(), line);
	QCOMPARE(roleOf(rows, 0, "receivedAt").toString(), receivedAt);
}

/* A list that comes again (new voicemail) leaves the rows that stay where
 * they are; a mark that changes is one row's change. */
void TestPeopleRows::aNewVoicemailListKeepsTheRowsThatStay()
{
	const auto message = [](const QString &id, bool read) {
		return QJsonObject{{"id", id}, {"from", QJsonObject{{"number", "5145550100"}}},
				   {"read", read}};
	};
	VoicemailRows rows;
	QAbstractItemModelTester tester(&rows);
	rows.merge({message("b2", false), message("b1", true)});
	QCOMPARE(roleOf(rows, 0, "isRead").toBool(), false);
	QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
	QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
	QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
	rows.merge({message("b3", false), message("b2", true), message("b1", true)});
	QCOMPARE(removed.count() + reset.count(), 0);
	QCOMPARE(rows.count(), 3);
	QCOMPARE(changed.count(), 1);
	QVERIFY(roleOf(rows, 1, "isRead").toBool());
}

QTEST_GUILESS_MAIN(TestPeopleRows)
#include "tst_peoplerows.moc"
