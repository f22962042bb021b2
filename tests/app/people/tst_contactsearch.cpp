// The contact search against the scripted core: which rows of the people
// list answer a query (by the words of a name or company, typed without
// accents or capitals, or by the digits of one of their numbers), through
// which number, in which order and how many.
#include "core_double.h"
#include "bridge_test.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSortFilterProxyModel>
#include <QtTest>

namespace {

/* "name · number" of each row found. */
QStringList found(const QVariantList &rows)
{
	QStringList out;
	for (const QVariant &row : rows)
		out << row.toMap().value("name").toString() + " · " +
			       row.toMap().value("number").toString();
	return out;
}

} // namespace

class TestContactSearch : public BridgeTest
{
	Q_OBJECT

private slots:
	void init();
	void search_data();
	void search();
	void sevenDigitsAtMostThree();
	void emptyQueryListsRowsWithANumber();
	void contactMatches_data();
	void contactMatches();
	void pageShowsTheRowsThatMatch_data();
	void pageShowsTheRowsThatMatch();
	void numberFoundInEveryForm_data();
	void numberFoundInEveryForm();
	void hitKeepsTheRow();

private:
	/* The ids of the rows that the contacts page shows with the query
	 * typed key by key, after each key. */
	QList<QStringList> shownAsTyped(const QString &query);
};

void TestContactSearch::init()
{
	BridgeTest::init();
	/* Model order: the favourite first, then by name; the directory
	 * mixed in by name. */
	setContacts({contactRecord("1", "Céline Bédard", {"5145550101", "4385550102"},
				   {{"company", "Acme Plomberie"}}),
		     contactRecord("2", "Zoé Roy", {"5145550201"}, {{"favorite", true}}),
		     contactRecord("3", "Marc Côté", {"", "5145550301"}),
		     contactRecord("4", "Nadia Star", {"*72 514", "٥١٤٥٥٥٠٤٠١"}),
		     contactRecord("5", "Noa Nonumber", {})});
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "5145550100"}},
		      QJsonObject{{"name", "Bédard Annex"}, {"number", "204"}}});
}

void TestContactSearch::search_data()
{
	QTest::addColumn<QString>("query");
	QTest::addColumn<QStringList>("rows");

	QTest::newRow("first letters of both names, without accents")
		<< "cel bed" << QStringList{"Céline Bédard · 5145550101"};
	QTest::newRow("capitals and accents typed") << "BÉDARD"
		<< QStringList{"Bédard Annex · 204", "Céline Bédard · 5145550101"};
	QTest::newRow("company") << "acme" << QStringList{"Céline Bédard · 5145550101"};
	QTest::newRow("words in any order") << "plomb cel" << QStringList{"Céline Bédard · 5145550101"};
	QTest::newRow("a word nobody has") << "cel zz" << QStringList{};
	QTest::newRow("digits of a second number")
		<< "438 555" << QStringList{"Céline Bédard · 4385550102"};
	QTest::newRow("number written with punctuation")
		<< "(514) 555-02" << QStringList{"Zoé Roy · 5145550201"};
	QTest::newRow("name search skips a row whose number is empty") << "marc" << QStringList{};
	QTest::newRow("digit search finds its other number")
		<< "0301" << QStringList{"Marc Côté · 5145550301"};
	QTest::newRow("star code") << "*72" << QStringList{"Nadia Star · *72 514"};
	QTest::newRow("digits of another script")
		<< "٥٥٥٠٤" << QStringList{"Nadia Star · ٥١٤٥٥٥٠٤٠١"};
	QTest::newRow("letters and digits are no number") << "514a" << QStringList{};
	QTest::newRow("punctuation alone") << "( - )" << QStringList{};
	QTest::newRow("directory by digits") << "204" << QStringList{"Bédard Annex · 204"};
}

void TestContactSearch::search()
{
	QFETCH(QString, query);
	QFETCH(QStringList, rows);
	QCOMPARE(found(bridge_->searchContacts(query)), rows);
}

void TestContactSearch::sevenDigitsAtMostThree()
{
	QCOMPARE(found(bridge_->searchContacts("5145550", 3)),
		 (QStringList{"Zoé Roy · 5145550201", "Céline Bédard · 5145550101",
			      "Front Desk · 5145550100"}));
	QCOMPARE(found(bridge_->searchContacts("5145550", 0)).size(), 4);
	QCOMPARE(found(bridge_->searchContacts("5145550", 1)), QStringList{"Zoé Roy · 5145550201"});
}

void TestContactSearch::emptyQueryListsRowsWithANumber()
{
	const QStringList all{"Zoé Roy · 5145550201",     "Bédard Annex · 204",
			      "Céline Bédard · 5145550101", "Front Desk · 5145550100",
			      "Nadia Star · *72 514"};
	QCOMPARE(found(bridge_->searchContacts("", 0)), all);
	QCOMPARE(found(bridge_->searchContacts("   ", -1)), all);
	QCOMPARE(found(bridge_->searchContacts("", 2)), all.mid(0, 2));
}

void TestContactSearch::contactMatches_data()
{
	QTest::addColumn<QString>("id");
	QTest::addColumn<QString>("query");
	QTest::addColumn<bool>("matches");

	QTest::newRow("blanks match a row with a number") << "1" << "   " << true;
	QTest::newRow("blanks match a row without one") << "5" << " \t " << true;
	QTest::newRow("initials without accents") << "1" << "cel bed" << true;
	QTest::newRow("name without a number") << "5" << "noa" << false;
	QTest::newRow("digits of a second number") << "1" << "4385550102" << true;
	QTest::newRow("digits of nobody's") << "1" << "999" << false;
	QTest::newRow("directory row") << "dir:204" << "annex" << true;
}

void TestContactSearch::contactMatches()
{
	QFETCH(QString, id);
	QFETCH(QString, query);
	QFETCH(bool, matches);

	JsonListModel *contacts = bridge_->contacts();
	const int row = contacts->indexOf(id);
	QVERIFY(row >= 0);
	QCOMPARE(bridge_->contactMatches(contacts->item(row), query), matches);
}

void TestContactSearch::pageShowsTheRowsThatMatch_data()
{
	QTest::addColumn<QString>("query");

	QTest::newRow("blanks") << "   ";
	QTest::newRow("a tab") << " \t ";
	QTest::newRow("name without a number") << "noa";
	QTest::newRow("initials") << "cel bed";
	QTest::newRow("digits") << "4385550102";
	QTest::newRow("nobody's digits") << "999";
}

/* The contacts page's filter and contactMatches answer alike, row by row:
 * a search of blanks shows every row, those without a number too. */
void TestContactSearch::pageShowsTheRowsThatMatch()
{
	QFETCH(QString, query);

	QQmlEngine engine;
	QQmlContext context(&engine);
	bridge_->exposeAreas(context);
	auto *shown = qobject_cast<QSortFilterProxyModel *>(
		context.contextProperty("ContactsShown").value<QObject *>());
	QVERIFY(shown);
	shown->setProperty("filter", query);

	JsonListModel *contacts = bridge_->contacts();
	QStringList matching;
	for (int row = 0; row < contacts->count(); ++row)
		if (bridge_->contactMatches(contacts->item(row), query))
			matching << contacts->item(row).value("id").toString();
	QStringList onPage;
	for (int row = 0; row < shown->rowCount(); ++row)
		onPage << shown->index(row, 0).data(shown->roleNames().key("id")).toString();
	QCOMPARE(onPage, matching);
}

QList<QStringList> TestContactSearch::shownAsTyped(const QString &query)
{
	QQmlEngine engine;
	QQmlContext context(&engine);
	bridge_->exposeAreas(context);
	auto *shown = qobject_cast<QSortFilterProxyModel *>(
		context.contextProperty("ContactsShown").value<QObject *>());
	if (!shown)
		return {};
	const int idRole = shown->roleNames().key("id");
	QList<QStringList> keys;
	for (qsizetype typed = 1; typed <= query.size(); ++typed) {
		shown->setProperty("filter", query.left(typed));
		QStringList ids;
		for (int row = 0; row < shown->rowCount(); ++row)
			ids << shown->index(row, 0).data(idRole).toString();
		keys << ids;
	}
	shown->setProperty("filter", QString());
	return keys;
}

void TestContactSearch::numberFoundInEveryForm_data()
{
	QTest::addColumn<QString>("stored");
	QTest::addColumn<QString>("query");
	QTest::addColumn<bool>("finds");

	/* As the core keeps a saved number, and as a shared book or the
	 * directory may give one, with and without the country code. */
	const QStringList withCountry{"+15145550102", "+1 (514) 555-0102", "1-514-555-0102"};
	const QStringList national{"(514) 555-0102", "514.555.0102", "5145550102"};
	/* As the list shows the number, as it is written on a card, typed
	 * or pasted. */
	const QStringList nationalQueries{"(514) 555-0102", "5145550102", "555-0102",
					  "514-555-0102", "514 555 0102", "(514"};
	const QStringList countryQueries{"+1 (514) 555-0102", "+15145550102",
					 "1 514 555 0102", "+1 514-555-0102"};
	const QStringList otherQueries{"+1 (514) 555-0103", "(438) 555-0102", "555-0102 x",
				       "#5145550102"};
	for (const QString &stored : withCountry + national)
		for (const QString &query : nationalQueries + countryQueries + otherQueries) {
			/* Typed digits are looked for as typed: a country
			 * code typed is not found in a number kept without. */
			const bool finds = !otherQueries.contains(query) &&
					   (withCountry.contains(stored) || nationalQueries.contains(query));
			QTest::addRow("%s in %s", qPrintable(query), qPrintable(stored))
				<< stored << query << finds;
		}
	QTest::newRow("a number kept with its hash") << "*72 #5145550102" << "#5145550102" << true;
}

/* The one matcher of the contacts page, the dialer's suggestions and the
 * transfer choices finds a number in any of its forms, also when typed a
 * key at a time: a number begun with "+" or "(" is looked for among every
 * row once its digits come. */
void TestContactSearch::numberFoundInEveryForm()
{
	QFETCH(QString, stored);
	QFETCH(QString, query);
	QFETCH(bool, finds);

	setContacts({contactRecord("9", "Élise Tremblay", {stored}),
		     contactRecord("8", "Ann Lee", {"4385550199"})});
	setDirectory({});
	const QStringList hit = finds ? QStringList{"Élise Tremblay · " + stored} : QStringList();
	QCOMPARE(found(bridge_->searchContacts(query, 3)), hit);
	JsonListModel *contacts = bridge_->contacts();
	QCOMPARE(bridge_->contactMatches(contacts->item(contacts->indexOf("9")), query), finds);
	QCOMPARE(shownAsTyped(query).last(), finds ? QStringList{"9"} : QStringList());
}

void TestContactSearch::hitKeepsTheRow()
{
	const QVariantList hits = bridge_->searchContacts("4385550102");
	QCOMPARE(hits.size(), 1);
	const QVariantMap hit = hits.first().toMap();
	QCOMPARE(hit.value("id").toString(), QString("1"));
	QCOMPARE(hit.value("number").toString(), QString("4385550102"));
	QCOMPARE(hit.value("numbers").toStringList(), (QStringList{"5145550101", "4385550102"}));
	QCOMPARE(hit.value("company").toString(), QString("Acme Plomberie"));
	QCOMPARE(hit.value("source").toString(), QString("local"));
	/* The model's own row keeps its primary number. */
	QCOMPARE(bridge_->contacts()->get("1").value("number").toString(), QString("5145550101"));
}

QTEST_MAIN(TestContactSearch)
#include "tst_contactsearch.moc"
