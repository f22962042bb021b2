// The conversation list, the open conversation and the search alone over a
// fake link: chat and text rows merged under the user's choices, names of
// chat addresses, read marks, arrivals, pending conversations adopted, the
// messages of the open conversation and a search hit brought into view.
#include "message_areas.h"
#include "smssearch.h"
#include "timetexts.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Defaults for a direct chat whose last message reads "hi " and the id. The fields of extra go in
// last, so a test can replace a default or add a field such as title, as or members.
QJsonObject chatConv(const QString &id, const QString &peer, double at, int unread = 0,
		     const QJsonObject &extra = {})
{
	QJsonObject c{{"id", id}, {"kind", "direct"}, {"peer", peer}, {"last_at", at},
		      {"unread", unread}, {"last", QJsonObject{{"body", "hi " + id}}}};
	// Inserting under a key already there replaces its whole value: an extra "last" that holds
	// attachments and no body leaves nothing of the default body.
	for (auto it = extra.begin(); it != extra.end(); ++it)
		c.insert(it.key(), it.value());
	return c;
}

// The id is put together from both numbers, "sms:15550100/15145550199" for instance. The tests
// expect this same form from open() once a text conversation is open.
QJsonObject smsConv(const QString &did, const QString &remote, double at, int unread = 0)
{
	return {{"id", "sms:" + did + "/" + remote}, {"did", did}, {"remote", remote},
		{"last_at", at}, {"unread", unread}, {"last", QJsonObject{{"body", "text"}}}};
}

/* A row of the list as its members' object. */
QJsonObject rowAt(const JsonListModel *model, int row)
{
	return QJsonObject::fromVariantMap(model->item(row));
}

// Names come in row order, so comparing this list with an expected one checks the sorting as well
// as which rows are kept.
QStringList names(JsonListModel *model)
{
	QStringList out;
	for (int i = 0; i < model->count(); ++i)
		out.append(rowAt(model, i).value("name").toString());
	return out;
}

/* Three chats and two texts, newest first, for the search. */
QJsonArray searchedChats()
{
	// With times 10, 9 and 8 over the texts' 5 and 4, the merged order is Élise, Eli, Alix, then
	// the two texts. The third chat can be found in two ways: "li" is in its title and "555" in
	// its address.
	return {chatConv("c1", "ext:acme/201", 10, 0, {{"title", "Élise"}}),
		chatConv("c2", "ext:acme/202", 9, 0, {{"title", "Eli"}}),
		chatConv("c3", "ext:acme/555", 8, 0, {{"title", "Alix"}})};
}

QJsonArray searchedTexts()
{
	return {smsConv("15550100", "15145550199", 5), smsConv("15550100", "15145550120", 4)};
}

/* The areas of the messages page as the bridge builds them. */
struct Page : MessageAreas {
	// Built from members of the base, which are constructed before it and destroyed after it, so
	// the references it is given hold for its whole life.
	SmsSearch search{link, contacts, texts, conversations};

	// Asks for the chat list and answers at once, so the rows are in place when it returns. A
	// QVERIFY that fails in here leaves this helper only; the calling test records the failure and
	// goes on.
	void chatList(const QJsonArray &convs, const QJsonObject &extra = {})
	{
		conversations.refreshChat();
		QJsonObject data{{"conversations", convs}, {"me", "ext:acme/200"},
				 {"enabled", true}, {"files", true}, {"partners", QJsonArray{}}};
		// As in chatConv, extra wins over the defaults. An own address other than "me" is known
		// only when a test passes "mine" here.
		for (auto it = extra.begin(); it != extra.end(); ++it)
			data.insert(it.key(), it.value());
		QVERIFY(link.answer("chat.list", data));
	}
	// Plays a whole refresh of the texts: the state with its mailboxes is answered first, then the
	// list. Without boxes the page knows conversations but no mailbox.
	void smsList(const QJsonArray &convs, const QJsonArray &boxes = {})
	{
		texts.refresh();
		QVERIFY(link.answer("sms.state", {{"enabled", true}, {"mailboxes", boxes}}));
		// The total is summed from the rows given, so the count the core reports agrees with the
		// conversations beside it.
		int unread = 0;
		for (const QJsonValue &c : convs)
			unread += c.toObject().value("unread").toInt();
		QVERIFY(link.answer("sms.list", {{"conversations", convs}, {"unread", unread}}));
	}
	// Counts each request of that name since the page was made, not since the last check, so the
	// expected numbers in a test add up as it goes.
	int sentCount(const QString &cmd) const { return int(link.sentNames().count(cmd)); }
};

} // namespace

// Each test makes its own Page, so no rows, filters or sent requests pass from one to the next. A
// slot ending in _data fills the table for the slot of the same name, which runs once per row of
// it.
class TestConversations : public QObject
{
	Q_OBJECT

private slots:
	void chatRowsAreBuiltAndMerged();
	void filtersNarrowTheList();
	void searchNarrowsByNameAndDigits_data();
	void searchNarrowsByNameAndDigits();
	void searchTypedKeyByKey_data();
	void searchTypedKeyByKey();
	void searchKeepsTheRowsThatStay_data();
	void searchKeepsTheRowsThatStay();
	void rowTextsAreRoles();
	void rowTimesFollowTheLanguage();
	void longListComesInChunksNewestFirst();
	void refreshMovesRowsInPlace();
	void renamedNumberTouchesItsRowsOnly();
	void chatAddressesAreNamed();
	void untrustedNamesStayApart_data();
	void untrustedNamesStayApart();
	void readMarkOnlyWhileShown();
	void arrivalsOfTheShownConversationAreQuiet();
	void pendingConversationsAreAdopted();
	void openingByNumberAndBox();
	void messagesOfTheOpenConversation();
	void answersForAnotherConversationAreDropped();
	void searchHitIsSought();
	void searchTextAndStaleAnswers();
	void markAllReadPerBox();
};

void TestConversations::chatRowsAreBuiltAndMerged()
{
	Page p;
	QAbstractItemModelTester tester(p.conversations.list());
	// The deleted message still carries a body, "x", and the row must not show it: the mark wins
	// over the text.
	QJsonObject deleted{{"last", QJsonObject{{"deleted", true}, {"body", "x"}}}};
	// No body here, so the row falls back on the attachment's name. That name is written right to
	// left and is expected between U+2068 and U+2069, which keep it from reordering the text
	// around it.
	QJsonObject file{{"last", QJsonObject{{"attachments", QJsonArray{QJsonObject{{"name", "نموذج.pdf"}}}}}},
			 {"title", "Team"}};
	p.chatList({chatConv("c1", "ext:acme/201", 10, 0, deleted), chatConv("c2", "ext:acme/202", 30, 2, file)});
	p.smsList({smsConv("15550100", "15145550199", 10, 1)});
	JsonListModel *list = p.conversations.list();
	QCOMPARE(list->count(), 3);
	// Time 30 puts Team first, though its chat came second in the answer.
	QCOMPARE(rowAt(list, 0).value("name").toString(), QStringLiteral("Team"));
	QCOMPARE(rowAt(list, 0).value("last_body").toString(), QStringLiteral("File: \u2068نموذج.pdf\u2069"));
	/* Same time: the chat row before the text row. */
	QCOMPARE(rowAt(list, 1).value("id").toString(), QStringLiteral("c1"));
	QCOMPARE(rowAt(list, 1).value("last_body").toString(), QStringLiteral("Message deleted"));
	// The conversation names no own address in "as", so the row takes the extension of "me",
	// ext:acme/200.
	QCOMPARE(rowAt(list, 1).value("as_ext").toString(), QStringLiteral("200"));
	QCOMPARE(rowAt(list, 2).value("kind").toString(), QStringLiteral("sms"));
	QCOMPARE(rowAt(list, 2).value("name").toString(), QStringLiteral("(514) 555-0199"));
	// The expected value is 1 although c2 alone has two unread messages: the messages are not
	// added up here.
	QCOMPARE(p.conversations.chatUnread(), 0 + 0 + 1);
	QCOMPARE(p.conversations.chatMine().size(), 1);

	/* A failed list empties the chat side. */
	p.conversations.refreshChat();
	QVERIFY(p.link.answer("chat.list", {}, "failed"));
	// The one row left is the text: a failure on the chat side must not take the other side's rows
	// with it.
	QCOMPARE(list->count(), 1);
	QVERIFY(!p.conversations.chatEnabled());
}

void TestConversations::filtersNarrowTheList()
{
	Page p;
	QJsonObject as2{{"as", "ext:acme/300"}};
	// Only c2 is held under the second own address; c1 has no "as" and belongs to "me".
	p.chatList({chatConv("c1", "ext:acme/201", 10), chatConv("c2", "ext:acme/202", 20, 0, as2)},
		   {{"mine", QJsonArray{"ext:acme/200", "ext:acme/300"}}});
	p.smsList({smsConv("15550100", "15145550199", 5), smsConv("15550111", "15145550188", 6)});
	QCOMPARE(p.conversations.list()->count(), 4);

	p.conversations.setFilter("ext:acme/300");
	// A filter on an own address also hides both texts, so one row is left of four.
	QCOMPARE(names(p.conversations.list()), QStringList{"202"});
	// The filter is cleared before the shown side is chosen; left in place, it would still hide c1
	// from the count of two.
	p.conversations.setFilter({});
	p.texts.setShown("chats");
	QCOMPARE(p.conversations.list()->count(), 2);
	p.texts.setShown("15550111");
	QCOMPARE(names(p.conversations.list()), QStringList{"(514) 555-0188"});
	QCOMPARE(p.texts.unreadOf("chats"), 0);

	/* An own address that goes away clears the filter. */
	p.texts.setShown({});
	p.conversations.setFilter("ext:acme/300");
	// This answer has no "mine", so ext:acme/300 is no longer an own address. Had the filter
	// stayed, it would hide every row with no address left to undo it.
	p.chatList({chatConv("c1", "ext:acme/201", 10)});
	QCOMPARE(p.conversations.filter(), QString());
}

void TestConversations::searchNarrowsByNameAndDigits_data()
{
	QTest::addColumn<QString>("search");
	QTest::addColumn<QStringList>("kept");
	// Capital letters in the search make no difference to what the name matches.
	QTest::newRow("name") << "ÉLI" << QStringList{"Élise"};
	// Two digits are not looked up in numbers: "20" stands in the peer 201, yet no row is kept,
	// since neither name contains it.
	QTest::newRow("two digits name only") << "20" << QStringList{};
	// From three digits on the peer is searched too, and the bracket typed before them does not
	// count.
	QTest::newRow("three digits peer") << "(201" << QStringList{"Élise"};
	QTest::newRow("text name") << "555-01" << QStringList{"(514) 555-0199"};
}

void TestConversations::searchNarrowsByNameAndDigits()
{
	QFETCH(QString, search);
	QFETCH(QStringList, kept);
	Page p;
	p.chatList({chatConv("c1", "ext:acme/201", 10, 0, {{"title", "Élise"}})});
	p.smsList({smsConv("15550100", "15145550199", 5)});
	p.conversations.setSearch(search);
	QCOMPARE(names(p.conversations.list()), kept);
}

void TestConversations::searchTypedKeyByKey_data()
{
	QTest::addColumn<QStringList>("typed");
	QTest::newRow("letters") << QStringList{"e", "el", "eli", "elis"};
	QTest::newRow("digits after a letter") << QStringList{"a", "a2", "a20", "a201"};
	// A longer search can find more than the one before: "55" is too short to be looked up in
	// addresses, while "555" finds Alix by ext:acme/555. Narrowing the earlier rows alone would
	// lose that chat.
	QTest::newRow("more digits") << QStringList{"55", "555", "5550", "55501"};
	// Taking a key back widens the search, so rows dropped at "elix" have to return at "eli".
	QTest::newRow("a key taken back") << QStringList{"eli", "elix", "eli", "el"};
	QTest::newRow("a word after the digits") << QStringList{"201", "201 e"};
	QTest::newRow("cleared") << QStringList{"eli", ""};
}

/* Each key typed narrows what the one before found, and finds what the
 * whole search finds on its own. */
void TestConversations::searchTypedKeyByKey()
{
	QFETCH(QStringList, typed);
	const QJsonArray chats = searchedChats();
	const QJsonArray texts = searchedTexts();
	// This page lives through all the keys and carries what each search left behind. The other
	// page is made anew for each key and searched once, which gives the expected rows.
	Page typing;
	typing.chatList(chats);
	typing.smsList(texts);
	QAbstractItemModelTester tester(typing.conversations.list());
	for (const QString &search : typed) {
		typing.conversations.setSearch(search);
		Page once;
		once.chatList(chats);
		once.smsList(texts);
		once.conversations.setSearch(search);
		QCOMPARE(names(typing.conversations.list()), names(once.conversations.list()));
	}
	/* A list that changes under the search is searched again. */
	typing.smsList({smsConv("15550100", "15145550201", 6)});
	// The search was not typed again on the first page after its texts changed. The new text's
	// number holds 201, so for a search such as "201" a row has to come in that was not there
	// before.
	Page once;
	once.chatList(chats);
	once.smsList({smsConv("15550100", "15145550201", 6)});
	once.conversations.setSearch(typed.last());
	QCOMPARE(names(typing.conversations.list()), names(once.conversations.list()));
}

void TestConversations::searchKeepsTheRowsThatStay_data()
{
	QTest::addColumn<QString>("before");
	QTest::addColumn<QString>("after");
	QTest::addColumn<QStringList>("shown");
	// Alix answers the search before and after in each of these rows, which the test relies on to
	// follow that row.
	QTest::newRow("narrowed") << "" << "ali" << QStringList{"Alix"};
	QTest::newRow("widened") << "ali" << ""
				 << QStringList{"Élise", "Eli", "Alix", "(514) 555-0199", "(514) 555-0120"};
	// "li" shows the three chats and "555" shows Alix and both texts: two rows go, two come, and
	// Alix moves from third to first.
	QTest::newRow("another search") << "li" << "555"
					<< QStringList{"Alix", "(514) 555-0199", "(514) 555-0120"};
}

/* A row that answers both searches stays the same row of the list (the
 * view keeps its delegate): only the others go and come. */
void TestConversations::searchKeepsTheRowsThatStay()
{
	QFETCH(QString, before);
	QFETCH(QString, after);
	QFETCH(QStringList, shown);
	Page p;
	p.chatList(searchedChats());
	p.smsList(searchedTexts());
	JsonListModel *list = p.conversations.list();
	QAbstractItemModelTester tester(list);
	p.conversations.setSearch(before);
	// A persistent index follows its row through inserts, removals and moves, and turns invalid
	// when the row is removed or the model reset. Still valid after the search, it proves that the
	// row was not taken out and made again.
	const QPersistentModelIndex alix(list->index(int(names(list).indexOf("Alix"))));
	QVERIFY(alix.isValid());
	p.conversations.setSearch(after);
	QCOMPARE(names(list), shown);
	QVERIFY(alix.isValid());
	// The index must also have moved with the rows around it, for instance from 2 to 0 when "ali"
	// leaves Alix alone.
	QCOMPARE(alix.row(), int(shown.indexOf("Alix")));
}

/* What a row's lines show are roles of the list. */
void TestConversations::rowTextsAreRoles()
{
	Page p;
	const double at = QDateTime::currentSecsSinceEpoch() - 3600;
	// The body mixes line breaks, doubled blanks and a tab. Each run of them becomes one space in
	// the preview, the one at the end included.
	p.chatList({chatConv("c1", "ext:acme/201", at, 0, {{"last", QJsonObject{{"body", "one\n\n two\tthree "}}}}),
		    chatConv("c2", "ext:acme/202", 0)});
	JsonListModel *list = p.conversations.list();
	const QHash<int, QByteArray> roles = list->roleNames();
	// Role numbers are looked up by name, so the test does not depend on the order the model gives
	// them.
	const auto value = [&](int row, const QByteArray &role) {
		return list->data(list->index(row), roles.key(role)).toString();
	};
	QCOMPARE(value(0, "preview"), QStringLiteral("one two three "));
	QCOMPARE(value(0, "when"), TimeTexts::listWhen(qint64(at), QDateTime::currentDateTime(), QLocale()));
	// A conversation with no time, last_at 0, shows an empty text and not the date of the epoch.
	QCOMPARE(value(1, "when"), QString());
	QCOMPARE(value(0, "name"), QStringLiteral("201"));
}

/* A change of language writes every row's time and last message again,
 * those shown already and those not asked for yet alike, in one
 * notification. */
void TestConversations::rowTimesFollowTheLanguage()
{
	Page p;
	// Forty days back, the time is written with a month's name, which is what changes with the
	// language.
	const double at = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
	p.chatList({chatConv("c1", "ext:acme/201", at), chatConv("c2", "ext:acme/202", at - 60),
		    chatConv("c3", "ext:acme/203", at - 120)});
	JsonListModel *list = p.conversations.list();
	const int whenRole = list->roleNames().key("when");
	const auto when = [&](int row) { return list->data(list->index(row), whenRole).toString(); };
	// Each row is 60 seconds older than the one above it, as in the list given, and the text is
	// made with the default locale of the moment of the call.
	const auto expected = [&](int row) {
		return TimeTexts::listWhen(qint64(at) - 60 * row, QDateTime::currentDateTime(), QLocale());
	};
	const QLocale before;
	QCOMPARE(when(0), expected(0));
	// Row 1 is not read here, so the change of language meets two rows already asked for and one
	// that was not.
	QCOMPARE(when(2), expected(2));
	QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
	/* A language whose every month has another name than in English:
	 * the row of 40 days ago writes one. */
	QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada));
	// Has to follow the change of the default locale, since the texts written again take their
	// language from it.
	p.conversations.retranslate();
	QCOMPARE(changed.count(), 1);
	QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
	QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
	// Only these two roles are announced, so a view need not read names or other fields again.
	QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
		 (QList<int>{whenRole, list->roleNames().key("preview")}));
	const QString french = when(0);
	// Without this check, a language that writes the date alike would let the rows pass even if
	// nothing had been written again.
	QVERIFY2(french != TimeTexts::listWhen(qint64(at), QDateTime::currentDateTime(), before),
		 qPrintable(french));
	for (int row = 0; row < 3; ++row)
		QCOMPARE(when(row), expected(row));
	// The default locale belongs to the whole process, so it is put back for the tests that run
	// after this one.
	QLocale::setDefault(before);
}

/* A list of many texts shows its newest first, before the rest is made;
 * the rest comes in after, in order. */
void TestConversations::longListComesInChunksNewestFirst()
{
	Page p;
	QAbstractItemModelTester tester(p.conversations.list());
	QJsonArray convs;
	constexpr int count = 1500;
	// 7919 and 1500 share no factor, so the remainders give each time from 0 to 1499 exactly once,
	// out of order: 0, 419, 838 and so on. The newest is therefore one known row somewhere inside
	// the list.
	for (int i = 0; i < count; ++i)
		convs.append(smsConv("15550100", QString::number(15145000000LL + i), (i * 7919) % count));
	p.smsList(convs);
	JsonListModel *list = p.conversations.list();
	QVERIFY(list->count() > 0);
	// Read before the event loop runs again: part of the rows is there, the rest is still to come.
	QVERIFY(list->count() < count);
	// The top row already has the newest time, 1499, so the sorting comes before the first chunk
	// and not after the last.
	QCOMPARE(rowAt(list, 0).value("last_at").toDouble(), double(count - 1));
	QTRY_COMPARE(list->count(), count);
	for (int i = 1; i < count; ++i)
		QVERIFY(rowAt(list, i - 1).value("last_at").toDouble() >= rowAt(list, i).value("last_at").toDouble());
}

/* A new list with one conversation newer moves that row and keeps the
 * others where they stand: the list is neither emptied nor reset. */
void TestConversations::refreshMovesRowsInPlace()
{
	Page p;
	QJsonArray convs;
	constexpr int count = 1000;
	// Times fall from 1000 to 1, so the list arrives in the order it is shown.
	for (int i = 0; i < count; ++i)
		convs.append(smsConv("15550100", QString::number(15145000000LL + i), count - i));
	p.smsList(convs);
	JsonListModel *list = p.conversations.list();
	// The first filling has to be over before the spies are attached, or its own chunks would be
	// counted as changes.
	QTRY_COMPARE(list->count(), count);
	QAbstractItemModelTester tester(list);
	QSignalSpy resets(list, &QAbstractItemModel::modelReset);
	QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
	QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);
	// Keeps the lowest number of rows seen after any removal, which the final count alone would
	// not tell.
	int least = list->count();
	connect(list, &QAbstractItemModel::rowsRemoved, this, [&] { least = std::min(least, list->count()); });

	// Conversation 500 goes from time 500 to 1001, one above the newest, so its place is the top.
	convs[500] = smsConv("15550100", QString::number(15145000500LL), count + 1);
	p.smsList(convs);
	QTRY_COMPARE(rowAt(list, 0).value("id").toString(), QStringLiteral("sms:15550100/15145000500"));
	QCOMPARE(list->count(), count);
	QCOMPARE(resets.count(), 0);
	// Down to 999 and no lower: a single row is out of the list for a moment, never a block of
	// them.
	QCOMPARE(least, count - 1);
	QCOMPARE(removed.count() + moved.count(), 1);
	// The former first row is now second, so the others kept their order.
	QCOMPARE(rowAt(list, 1).value("id").toString(), QStringLiteral("sms:15550100/15145000000"));
}

/* A contact that comes, changes or goes renames the rows of its numbers
 * at once, each in place; the other rows stay untouched, and the next list
 * of the core keeps the new names. */
void TestConversations::renamedNumberTouchesItsRowsOnly()
{
	Page p;
	p.chatList({chatConv("c1", "ext:acme/201", 30), chatConv("c2", "ext:acme/202", 20)});
	const QJsonArray texts{smsConv("15550100", "15145550199", 10), smsConv("15550100", "15145550188", 5)};
	p.smsList(texts);
	JsonListModel *list = p.conversations.list();
	QCOMPARE(names(list), (QStringList{"201", "202", "(514) 555-0199", "(514) 555-0188"}));
	QAbstractItemModelTester tester(list);
	QSignalSpy resets(list, &QAbstractItemModel::modelReset);
	QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
	QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
	// The contacts write the numbers in another form than the rows do: 514-555-0199 has to match
	// 15145550199, and 201 the chat address ext:acme/201.
	QVERIFY(p.link.speak({{"ev", "contacts.changed"},
			      {"contacts", QJsonArray{contactOfNumber("k1", "Zoé Roy", "514-555-0199"),
						      contactOfNumber("k2", "Luc Ba", "201")}}}));
	QCOMPARE(names(list), (QStringList{"Luc Ba", "202", "Zoé Roy", "(514) 555-0188"}));
	QCOMPARE(resets.count() + removed.count(), 0);
	// One notification for each of the two renamed rows, 0 and 2. The loop below checks that each
	// starts and ends on its own row, so none spans row 1.
	QCOMPARE(changed.count(), 2);
	for (const QList<QVariant> &args : std::as_const(changed)) {
		const int row = args.at(0).toModelIndex().row();
		QVERIFY2(row == 0 || row == 2, qPrintable(QString::number(row)));
		QCOMPARE(args.at(1).toModelIndex().row(), row);
	}
	// The search works on the new name at once, and an unaccented "zoe" finds "Zoé".
	p.conversations.setSearch("zoe");
	QCOMPARE(names(list), QStringList{"Zoé Roy"});
	p.conversations.setSearch("");

	/* The contact goes: its number's row shows the number again; the
	 * next list keeps that. */
	QVERIFY(p.link.speak({{"ev", "contacts.changed"}, {"contacts", QJsonArray{contactOfNumber("k2", "Luc Ba", "201")}}}));
	// The event carries the whole set of contacts, so leaving k1 out of it is what removes that
	// contact. Luc Ba is still in it and keeps his row's name.
	QCOMPARE(names(list), (QStringList{"Luc Ba", "202", "(514) 555-0199", "(514) 555-0188"}));
	p.smsList(texts);
	QCOMPARE(names(list), (QStringList{"Luc Ba", "202", "(514) 555-0199", "(514) 555-0188"}));
}

void TestConversations::chatAddressesAreNamed()
{
	Page p;
	const QJsonObject entry{{"address", "ext:beta/7"}, {"name", "زوي"}, {"extension", "7"}};
	const QJsonObject partner{{"company", "beta"}, {"name", "Beta Inc"},
				  {"entries", QJsonArray{entry}}};
	const QJsonArray partners{partner};
	p.chatList({}, {{"partners", partners}});
	// An address of the own company, that of "me", is shown by its extension alone.
	QCOMPARE(p.conversations.chatName("ext:acme/201"), QStringLiteral("201"));
	// A listed partner address gives the entry's name and then the partner's. Only the
	// right-to-left part is set apart.
	QCOMPARE(p.conversations.chatName("ext:beta/7"), QStringLiteral("\u2068زوي\u2069  ·  Beta Inc"));
	// The partner is known but has no entry for 8, so the extension stands in for the name.
	QCOMPARE(p.conversations.chatName("ext:beta/8"), QStringLiteral("8  ·  Beta Inc"));
	// With no such partner in the list, the company is named as the address writes it.
	QCOMPARE(p.conversations.chatName("ext:gamma/9"), QStringLiteral("9  ·  gamma"));
}

void TestConversations::untrustedNamesStayApart_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("shown");
	// The U+2069 inside the name would close the isolate around it early, so it is dropped. The
	// override U+202E may stay, since its effect ends with the isolate.
	QTest::newRow("isolate end, then an override")
		<< QString("a\u2069\u202Eb.pdf") << QString("\u2068a\u202Eb.pdf\u2069");
	// The name opens an isolate and never closes it. It gets a closing mark of its own before the
	// outer one; with a single mark the outer isolate would stay open.
	QTest::newRow("isolate left open") << QString("\u2067x.pdf") << QString("\u2068\u2067x.pdf\u2069\u2069");
	QTest::newRow("right-to-left") << QString("صورة.jpg") << QString("\u2068صورة.jpg\u2069");
	// Plain left-to-right text comes back unchanged, without marks around it.
	QTest::newRow("nothing to set apart") << QString("notes.txt") << QString("notes.txt");
}

/* A message's text, a file's name, a partner's and a company's, set apart
 * in the texts that hold them: none can reorder what follows. */
void TestConversations::untrustedNamesStayApart()
{
	QFETCH(QString, name);
	QFETCH(QString, shown);
	Page p;
	const QJsonObject last{{"last", QJsonObject{{"attachments", QJsonArray{QJsonObject{{"name", name}}}}}}};
	const QJsonObject partner{{"company", "beta"}, {"name", name}, {"entries", QJsonArray{}}};
	const QJsonObject said{{"last", QJsonObject{{"body", name}}}};
	p.chatList({chatConv("c1", "ext:acme/201", 10, 0, last), chatConv("c2", "ext:acme/202", 5, 0, said)},
		   {{"partners", QJsonArray{partner}}});
	// "File: " stays outside the marks, so only the name is isolated.
	QCOMPARE(rowAt(p.conversations.list(), 0).value("last_body").toString(), "File: " + shown);
	QCOMPARE(rowAt(p.conversations.list(), 1).value("last_body").toString(), shown);
	QCOMPARE(p.conversations.chatName("ext:beta/8"), "8  ·  " + shown);
	// Here the name is the company part of an address that no partner matches, so it is shown
	// straight from the address and needs the same marks.
	QCOMPARE(p.conversations.chatName("ext:" + name + "/9"), "9  ·  " + shown);
}

void TestConversations::readMarkOnlyWhileShown()
{
	Page p;
	p.chatList({chatConv("c1", "ext:acme/201", 10, 3)});
	p.conversations.openChat("c1");
	p.chatList({chatConv("c1", "ext:acme/201", 10, 3)});
	// Open but not on screen: neither opening the chat nor a fresh list may mark its three
	// messages read.
	QCOMPARE(p.sentCount("chat.read"), 0);
	p.conversations.setVisible(true);
	// Showing the page is what sends the mark, for the conversation open at that moment.
	QCOMPARE(p.sentCount("chat.read"), 1);
	QCOMPARE(p.link.lastArgs("chat.read"), (QJsonObject{{"conversation", "c1"}}));
	p.conversations.openChatWith("209");
	// A bare extension is completed with the own company. The "new:" form stands for a
	// conversation the core has no id for yet.
	QCOMPARE(p.conversations.open(), QStringLiteral("new:ext:acme/209"));
	p.conversations.setVisible(true);
	// Still one: a pending conversation has nothing the core could mark as read.
	QCOMPARE(p.sentCount("chat.read"), 1);
}

void TestConversations::arrivalsOfTheShownConversationAreQuiet()
{
	Page p;
	p.chatList({chatConv("c1", "ext:acme/201", 10)});
	p.conversations.openChat("c1");
	QSignalSpy arrived(&p.conversations, &Conversations::arrived);
	p.conversations.setVisible(true);
	const QJsonObject message{{"from", "ext:acme/201"}, {"body", "yo"}};
	QVERIFY(p.link.speak({{"ev", "chat.message"}, {"conversation", "c1"}, {"message", message}}));
	// Both conditions hold, c1 open and the page shown, so nothing is announced.
	QCOMPARE(arrived.count(), 0);
	QVERIFY(p.link.speak({{"ev", "chat.message"}, {"conversation", "c2"}, {"message", message}}));
	// The page is shown but c2 is not the open conversation, and it is not in the list either: the
	// name announced comes from the message's sender.
	QCOMPARE(arrived.count(), 1);
	QCOMPARE(arrived.first().value(0).toString(), QStringLiteral("201"));
	// With the page hidden, arrivals are announced again.
	p.conversations.setVisible(false);
	QVERIFY(p.link.speak({{"ev", "sms.message"}, {"conversation", "sms:1/15145550199"},
			      {"message", QJsonObject{{"body", "t"}}}}));
	QCOMPARE(arrived.count(), 2);
}

void TestConversations::pendingConversationsAreAdopted()
{
	Page p;
	p.chatList({}, {{"mine", QJsonArray{"ext:acme/200", "ext:acme/300"}}});
	p.conversations.setFilter("ext:acme/300");
	p.conversations.openChatWith("201");
	// The filter decides which own address the new chat is held under, and that address is kept in
	// the pending id after the bar.
	QCOMPARE(p.conversations.open(), QStringLiteral("new:ext:acme/201|ext:acme/300"));
	// No messages are asked for while the conversation has no id of the core's.
	QCOMPARE(p.sentCount("chat.messages"), 0);
	QSignalSpy opened(&p.conversations, &Conversations::openChanged);
	// Peer and own address both match the pending id, so c9 takes its place, and openChanged tells
	// it once.
	p.chatList({chatConv("c9", "ext:acme/201", 10, 0, {{"as", "ext:acme/300"}})});
	QCOMPARE(p.conversations.open(), QStringLiteral("c9"));
	QCOMPARE(opened.count(), 1);

	p.conversations.openSmsWith("(514) 555-0199", {});
	// The number is brought to the form of the conversations' remote, country digit included;
	// without that the list below could not be matched to it.
	QCOMPARE(p.conversations.open(), QStringLiteral("smsnew:15145550199"));
	p.smsList({smsConv("15550100", "15145550199", 5)});
	QCOMPARE(p.conversations.open(), QStringLiteral("sms:15550100/15145550199"));
}

void TestConversations::openingByNumberAndBox()
{
	Page p;
	const QJsonArray boxes{QJsonObject{{"did", "15550100"}, {"can_send", false}},
			       QJsonObject{{"did", "15550111"}, {"can_send", true}, {"label", "Shop"}}};
	p.smsList({smsConv("15550100", "15145550199", 5)}, boxes);
	p.conversations.openSmsWith("555-019", {});
	// Six digits are not taken as a number, so nothing opens.
	QCOMPARE(p.conversations.open(), QString());
	p.conversations.openSmsWith("+1 514 555 0199", {});
	// Another way of writing the same number finds the existing conversation instead of starting a
	// new one.
	QCOMPARE(p.conversations.open(), QStringLiteral("sms:15550100/15145550199"));
	// An existing conversation keeps its own box, even one that cannot send.
	QCOMPARE(p.conversations.openFrom(), QStringLiteral("15550100"));
	p.conversations.chooseFrom("15550111");
	// No conversation joins this box and this number, so choosing it turns the open one into a
	// pending one for the same remote.
	QCOMPARE(p.conversations.open(), QStringLiteral("smsnew:15145550199"));
	QCOMPARE(p.conversations.openFrom(), QStringLiteral("15550111"));
	p.conversations.openSmsWith("5145550100", {});
	// A number without a conversation gets 15550111, the one box that can send.
	QCOMPARE(p.conversations.openFrom(), QStringLiteral("15550111"));
	p.conversations.close();
	QVERIFY(!p.conversations.openSms());
	QCOMPARE(p.conversations.openFrom(), QString());
}

void TestConversations::messagesOfTheOpenConversation()
{
	Page p;
	// The peer has read up to 7 and the own address up to 9. Only the peer's mark may count as
	// "seen".
	QJsonObject members{{"members", QJsonArray{QJsonObject{{"address", "ext:acme/201"}, {"read_seq", 7}},
						   QJsonObject{{"address", "ext:acme/200"}, {"read_seq", 9}}}}};
	p.chatList({chatConv("c1", "ext:acme/201", 10, 0, members)});
	p.conversations.openChat("c1");
	QVERIFY(p.link.answer("chat.list", {{"conversations", QJsonArray{chatConv("c1", "ext:acme/201", 10, 0, members)}},
					    {"me", "ext:acme/200"}}));
	QCOMPARE(p.link.lastArgs("chat.messages"), (QJsonObject{{"conversation", "c1"}, {"limit", 200}}));
	QJsonArray messages;
	// Three own messages around the peer's mark: 0, which has no place in the sequence yet, 7 just
	// at the mark, and 8 above it. Only 7 is seen; 8 is not, though the own mark is at 9.
	for (int seq : {0, 7, 8})
		messages.append(QJsonObject{{"id", QString::number(seq)}, {"seq", seq}, {"mine", true},
					    {"edited_at", seq == 8 ? 5 : 0}});
	// Sequence 3 is below the peer's mark, but the message is not an own one, so it never shows as
	// seen.
	messages.append(QJsonObject{{"id", "x"}, {"seq", 3}, {"mine", false}});
	QVERIFY(p.link.answer("chat.messages", {{"messages", messages}}));
	const QList<QJsonObject> &rows = p.conversations.messages()->rows();
	QCOMPARE(rows.size(), 4);
	QCOMPARE(rows[0].value("seen").toBool(), false);
	QCOMPARE(rows[1].value("seen").toBool(), true);
	QCOMPARE(rows[2].value("seen").toBool(), false);
	QCOMPARE(rows[2].value("edited").toBool(), true);
	QCOMPARE(rows[3].value("seen").toBool(), false);

	QVariantMap details = p.conversations.peerDetails();
	QCOMPARE(details.value("number").toString(), QStringLiteral("201"));
	QCOMPARE(details.value("calls").toList().size(), 0);

	/* A text conversation's statuses. */
	p.smsList({smsConv("1", "15145550199", 5)});
	p.conversations.openChat("sms:1/15145550199");
	QVERIFY(p.link.answer("sms.messages", {{"messages", QJsonArray{QJsonObject{{"id", "a"}, {"status", "sending"}},
									QJsonObject{{"id", "b"}, {"status", "failed"}}}}}));
	// The same reference as before reads the model's current rows, now those of the text
	// conversation.
	QCOMPARE(rows[0].value("pending").toBool(), true);
	QCOMPARE(rows[1].value("failed").toBool(), true);
	QCOMPARE(rows[1].value("pending").toBool(), false);
	// The details give the number without its leading country digit.
	QCOMPARE(p.conversations.peerDetails().value("number").toString(), QStringLiteral("5145550199"));
}

void TestConversations::answersForAnotherConversationAreDropped()
{
	Page p;
	p.chatList({chatConv("c1", "ext:acme/201", 10), chatConv("c2", "ext:acme/202", 10)});
	p.conversations.openChat("c1");
	p.conversations.openChat("c2");
	QVERIFY(p.link.answer("chat.messages", {{"messages", QJsonArray{QJsonObject{{"id", "m1"}}}}}));
	// The answer itself names no conversation. It comes for c1 when c2 is already open, and its
	// message must not appear under c2.
	QCOMPARE(p.conversations.messages()->count(), 0);
}

void TestConversations::searchHitIsSought()
{
	Page p;
	p.smsList({smsConv("1", "15145550199", 5)});
	p.conversations.openChat("sms:1/15145550199");
	QVERIFY(p.link.answer("sms.messages", {{"messages", QJsonArray{}}, {"more", true}}));
	QSignalSpy found(&p.conversations, &Conversations::targetFound);
	p.search.openHit("sms:1/15145550199", "m9");
	// One round more than the forty requests allowed, so the last one shows that the asking stops
	// even though the core still says there is more.
	for (int i = 0; i < 41; ++i) {
		QVERIFY(p.link.answer("sms.messages", {{"messages", QJsonArray{}}, {"more", true}}));
		/* The older texts arrive: the core says the texts changed. */
		QVERIFY(p.link.speak({{"ev", "sms.changed"}}));
	}
	/* (the one that opened it asked for its newest) */
	QCOMPARE(p.sentCount("sms.more"), 1 + 40);
	QCOMPARE(found.count(), 0);

	p.search.openHit("sms:1/15145550199", "m2");
	QVERIFY(p.link.answer("sms.messages", {{"messages", QJsonArray{QJsonObject{{"id", "m1"}},
									QJsonObject{{"id", "m2"}}}},
					       {"more", true}}));
	// A new hit in the conversation already open starts a new search for its message, and the row
	// is told as soon as it is loaded: m2 at 1.
	QCOMPARE(found.count(), 1);
	QCOMPARE(found.first().value(0).toInt(), 1);
	p.conversations.loadMessages();
	QVERIFY(p.link.answer("sms.messages", {{"messages", QJsonArray{QJsonObject{{"id", "m2"}}}}}));
	// m2 is in this answer too, but a target is reported once; a later load must not pull the view
	// back to it.
	QCOMPARE(found.count(), 1);
}

void TestConversations::searchTextAndStaleAnswers()
{
	Page p;
	p.smsList({smsConv("1", "15145550199", 5)});
	p.search.setText("  h ");
	// Trimmed, the text is one letter, too short to search, so an empty query is sent and no
	// answer is awaited.
	QCOMPARE(p.link.lastArgs("sms.search"), (QJsonObject{{"q", ""}}));
	QVERIFY(!p.search.searching());
	p.search.setText("hel");
	QVERIFY(p.search.searching());
	p.search.setText("hello");
	QVERIFY(p.link.speak({{"ev", "sms.found"}, {"q", "hel"}, {"results", QJsonArray{QJsonObject{{"id", "x"}}}}}));
	// The results for "hel" come after "hello" was typed. Being the start of the present text is
	// not enough for an answer to be accepted.
	QCOMPARE(p.search.found()->count(), 0);
	const QJsonArray results{
		QJsonObject{{"id", "a"}, {"conversation", "sms:1/15145550199"}, {"created_at", 5}, {"body", "hello A"}},
		QJsonObject{{"id", "b"}, {"conversation", "sms:2/15145550100"}, {"created_at", 5}, {"snippet", "hello B"}}};
	QVERIFY(p.link.speak({{"ev", "sms.found"}, {"q", "hello"}, {"results", results}, {"done", true}}));
	QCOMPARE(p.search.found()->count(), 2);
	// The first result has no snippet, so its body is shown in that place.
	QCOMPARE(p.search.found()->rows()[0].value("snippet").toString(), QStringLiteral("hello A"));
	// Box and name are both read from the conversation's id: 2 before the slash, the remote number
	// after it.
	QCOMPARE(p.search.found()->rows()[1].value("as").toString(), QStringLiteral("2"));
	QCOMPARE(p.search.found()->rows()[1].value("name").toString(), QStringLiteral("(514) 555-0100"));
	// It is "done" in the answer that ends the search, not the arrival of results.
	QVERIFY(!p.search.searching());

	/* A long text is recognised by the core's shortened form. */
	const QString longText = QString(130, QChar(u'é'));
	// 130 letters are typed and the answer repeats 63 of them, so comparing for equality alone
	// would drop these results.
	p.search.setText(longText);
	QVERIFY(p.link.speak({{"ev", "sms.found"}, {"q", QString(63, QChar(u'é'))},
			      {"results", results}, {"done", true}}));
	QCOMPARE(p.search.found()->count(), 2);
}

void TestConversations::markAllReadPerBox()
{
	Page p;
	p.smsList({smsConv("1", "15145550199", 5, 2), smsConv("2", "15145550100", 5, 1),
		   smsConv("1", "15145550111", 5, 0)});
	p.texts.setShown("1");
	// Only box 1 is counted, 2 + 0; the unread text of box 2 stays out.
	QCOMPARE(p.texts.unreadOf("1"), 2);
	p.texts.markAllRead();
	// One request: the other conversation of box 1 has nothing unread, and box 2 is not the one
	// shown.
	QCOMPARE(p.sentCount("sms.read"), 1);
	p.texts.setShown("chats");
	p.texts.markAllRead();
	// With only the chats shown there is no text to mark, so the count stays at 1 although box 2
	// still has one unread.
	QCOMPARE(p.sentCount("sms.read"), 1);
}

// Runs without a GUI application, as the models need no window; it still gives the event loop that
// the waiting checks depend on.
QTEST_GUILESS_MAIN(TestConversations)
#include "tst_conversations.moc"
