// What a contacts sync costs the interface thread with a year of a busy
// office's data: the people list (with the contacts page's search filter
// over it) taking the whole list of 5,000 or 40,000 contacts that the core
// sends after each sync, when nothing changed, when one contact came or
// went, and when it came in another order; and the text conversations
// (20,000, each with a contact) taking the names of 40,000 contacts that
// arrive, and again when every name changes; the company directory taken
// again over 40,000 contacts, and a directory of 10,000 or 20,000 of which
// a revision drops half, and the next brings them back, among 2,000
// contacts; a year's history when a contact is renamed;
// the voicemail list taken again.
#include "bench_main.h"
#include "contactsfilter.h"
#include "contactstamps.h"
#include "history.h"
#include "voicemailrows.h"
#include "conversationrows.h"
#include "message_areas.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

/* Names as an office's are: a few hundred for thousands of people. */
const char *const firstNames[] = {"Amélie", "Benoît", "Chloé",	 "David",  "Émile", "Fatima",
				  "Gabriel", "Hélène", "Isaac",	 "Jade",   "Karim", "Léa",
				  "Mathis", "Nadia",  "Olivier", "Priya",  "Sophie", "Zoé"};
const char *const lastNames[] = {"Tremblay", "Gagnon", "Roy",	 "Côté",    "Bouchard",
				 "Gauthier", "Morin",  "Lavoie", "Fortin",  "Gagné",
				 "Ouellet",  "Nguyen", "Martin", "Singh",   "Haddad"};

QString contactNumber(int k)
{
	return QStringLiteral("+1514%1").arg(3000000 + k, 7, 10, QLatin1Char('0'));
}

/* Contact k as the core lists it; shift gives it another name. */
QJsonObject contactRecord(int k, int shift = 0)
{
	const QString first = QString::fromUtf8(firstNames[(k + shift) % std::size(firstNames)]);
	const QString last = QString::fromUtf8(lastNames[(k / 18 + k) % std::size(lastNames)]);
	const QString phone = QStringLiteral("p_y%1").arg(k);
	return {{"id", QStringLiteral("y%1").arg(k)},
		{"book", "personal"},
		{"first_name", first},
		{"last_name", last},
		{"name", first + QLatin1Char(' ') + last},
		{"phones", QJsonArray{QJsonObject{{"id", phone},
						  {"type", k % 3 ? "mobile" : "work"},
						  {"number", contactNumber(k)}}}},
		{"primary_phone", phone}};
}

QJsonArray contactList(int count, int shift = 0)
{
	QJsonArray records;
	for (int k = 0; k < count; ++k)
		records.append(contactRecord(k, shift));
	return records;
}

QJsonObject changedEvent(const QJsonArray &records)
{
	return {{"ev", "contacts.changed"}, {"contacts", records}, {"pending", 0}, {"synced", true}};
}

/* The notifications the people list sent. */
struct Told {
	int rows = 0;
	int resets = 0;

	explicit Told(const QAbstractItemModel &model)
	{
		const auto rowsTold = [this](const QModelIndex &, int first, int last) {
			rows += last - first + 1;
		};
		QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, rowsTold);
		QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, rowsTold);
		QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
				 [this](const QModelIndex &a, const QModelIndex &b) {
					 rows += b.row() - a.row() + 1;
				 });
		QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
				 [this] { ++resets; });
	}
};

/* The people list with the contacts page's filter over it: the events
 * first spoken, then, measured, the two lists in turns; items: the rows
 * each list holds. */
void listInTurns(benchmark::State &state, const QList<QJsonObject> &first,
		 const QJsonObject (&lists)[2], int items)
{
	QTemporaryDir dir;
	FakeLink link;
	Contacts contacts(link, dir.path());
	ContactsFilter filter(contacts);
	for (const QJsonObject &ev : first)
		(void)link.speak(ev);
	Told told(*contacts.model());
	int turn = 0;
	for (auto _ : state)
		(void)link.speak(lists[++turn % 2]);
	state.counters["rows_told"] =
		benchmark::Counter(told.rows, benchmark::Counter::kAvgIterations);
	state.counters["resets"] =
		benchmark::Counter(told.resets, benchmark::Counter::kAvgIterations);
	state.SetItemsProcessed(state.iterations() * items);
}

/* A sync's whole list taken by the people list with the page's filter
 * over it. Args: the contacts; 0: nothing new, 1: one contact more (then
 * one less, in turns), 2: nothing new in another order (in turns); 1: the
 * list's stamps made where a long list is read, on the event parser's
 * thread (so not counted here), 0: on the interface thread. */
void BM_ContactsSync(benchmark::State &state)
{
	const int count = int(state.range(0));
	const QJsonArray list = contactList(count);
	QJsonArray other = list;
	if (state.range(1) == 1) {
		other.append(contactRecord(count));
	} else if (state.range(1) == 2) {
		other = {};
		for (qsizetype i = list.size(); i-- > 0;)
			other.append(list.at(i));
	}
	QJsonObject lists[] = {changedEvent(list), changedEvent(other)};
	if (state.range(2))
		for (QJsonObject &ev : lists)
			ContactStamps::stamp(ev);

	listInTurns(state, {lists[0]}, lists, count);
}
BENCHMARK(BM_ContactsSync)
	->ArgsProduct({{5000, 40000}, {0, 1, 2}, {0, 1}})
	->Unit(benchmark::kMillisecond);

/* The company directory of `entries` colleagues taken again by the people
 * list that holds 40,000 contacts, with the page's filter over it. Args:
 * the colleagues; 0: nothing new, 1: one colleague more (then one less,
 * in turns). */
void BM_DirectorySync(benchmark::State &state)
{
	const int count = int(state.range(0));
	QJsonArray entries;
	for (int k = 0; k < count; ++k)
		entries.append(QJsonObject{{"name", contactRecord(k + 7).value("name")},
					   {"number", QStringLiteral("+1438%1").arg(2000000 + k)},
					   {"extension", QString::number(1000 + k)}});
	QJsonArray more = entries;
	if (state.range(1))
		more.append(QJsonObject{{"name", "Yannick Roy"}, {"number", "+14389999999"}});
	const QJsonObject lists[] = {
		{{"ev", "directory.changed"}, {"name", "Office"}, {"entries", entries}},
		{{"ev", "directory.changed"}, {"name", "Office"}, {"entries", more}}};

	listInTurns(state, {changedEvent(contactList(40000)), lists[0]}, lists, count);
}
BENCHMARK(BM_DirectorySync)->ArgsProduct({{2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

/* A company directory of `entries` colleagues among 2,000 contacts of the
 * user's, with the page's filter over the list: a revision that drops
 * every other colleague (0), or one that brings them back (1), measured;
 * the other one between, not. The rows go and come in thousands of runs
 * (never a reset: resets counts them). */
void BM_DirectoryHalf(benchmark::State &state)
{
	const int count = int(state.range(0));
	QJsonArray all;
	QJsonArray half;
	for (int k = 0; k < count; ++k) {
		const QJsonObject entry{{"name", contactRecord(k + 7).value("name")},
					{"number", QStringLiteral("+1438%1").arg(2000000 + k)},
					{"extension", QString::number(10000 + k)}};
		all.append(entry);
		if (k % 2 == 0)
			half.append(entry);
	}
	const QJsonObject whole{{"ev", "directory.changed"}, {"name", "Office"}, {"entries", all}};
	const QJsonObject halved{{"ev", "directory.changed"}, {"name", "Office"}, {"entries", half}};
	const bool back = state.range(1) == 1;

	QTemporaryDir dir;
	FakeLink link;
	Contacts contacts(link, dir.path());
	ContactsFilter filter(contacts);
	(void)link.speak(changedEvent(contactList(2000)));
	(void)link.speak(back ? halved : whole);
	Told told(*contacts.model());
	for (auto _ : state) {
		(void)link.speak(back ? whole : halved);
		state.PauseTiming();
		(void)link.speak(back ? halved : whole);
		state.ResumeTiming();
	}
	state.counters["resets"] = benchmark::Counter(told.resets);
	state.counters["rows"] = double(contacts.model()->rowCount());
}
BENCHMARK(BM_DirectoryHalf)->ArgsProduct({{10000, 20000}, {0, 1}})->ArgNames({"entries", "back"})
	->Unit(benchmark::kMillisecond);

/* A year's 3,000 calls in the history, over 5,000 contacts of whom one is
 * renamed and named back in turns: the rows of that contact's number are
 * made again. */
void BM_HistoryRenamed(benchmark::State &state)
{
	constexpr int calls = 3000;
	constexpr int listed = 5000;
	QTemporaryDir dir;
	QJsonArray rows;
	for (int i = 0; i < calls; ++i)
		rows.append(QJsonObject{{"id", QStringLiteral("h%1").arg(i)},
					{"number", contactNumber(i % listed)},
					{"dir", i % 2 ? "in" : "out"},
					{"missed", i % 7 == 0},
					{"started", double(1700000000 - i * 600)},
					{"duration", 65}});
	QFile file(dir.filePath("history.json"));
	if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(rows).toJson()) < 0) {
		state.SkipWithError("history not written");
		return;
	}
	file.close();
	FakeLink link;
	Contacts contacts(link, dir.path());
	History history(link, contacts, dir.path());
	history.load();
	const QJsonArray list = contactList(listed);
	QJsonArray renamed = list;
	renamed.replace(0, contactRecord(0, 1));
	const QJsonObject lists[] = {changedEvent(list), changedEvent(renamed)};
	(void)link.speak(lists[0]);
	int turn = 0;
	for (auto _ : state)
		(void)link.speak(lists[++turn % 2]);
	state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_HistoryRenamed)->Unit(benchmark::kMillisecond);

/* The voicemail page's messages taken again as the service lists them:
 * 1,000 as they were, or with one message more (then one less, in turns). */
void BM_VoicemailSync(benchmark::State &state)
{
	const int count = int(state.range(0));
	QList<QJsonObject> messages;
	for (int i = 0; i < count; ++i)
		messages.append({{"id", QStringLiteral("m%1").arg(i)},
				 {"from", QJsonObject{{"number", contactNumber(i)}}},
				 {"read", i % 3 == 0},
				 {"duration", 30 + i % 90}});
	QList<QJsonObject> other = messages;
	if (state.range(1))
		other.prepend({{"id", "m_new"}, {"from", QJsonObject{{"number", contactNumber(0)}}}});
	const QList<QJsonObject> lists[] = {messages, other};
	VoicemailRows rows;
	rows.merge(lists[0]);
	Told told(rows);
	int turn = 0;
	for (auto _ : state)
		rows.merge(lists[++turn % 2]);
	state.counters["rows_told"] =
		benchmark::Counter(told.rows, benchmark::Counter::kAvgIterations);
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VoicemailSync)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

/* The messages area with 20,000 text conversations, one per contact. */
struct Texts : MessageAreas {
	static constexpr int listed = 20000;

	/* False when the conversations were not all listed. */
	bool fill()
	{
		QJsonArray convs;
		for (int i = 0; i < Texts::listed; ++i) {
			const QString remote = contactNumber(i).mid(1);
			convs.append(QJsonObject{{"id", "sms:15550102000/" + remote},
						 {"did", "15550102000"},
						 {"remote", remote},
						 {"last_at", double(1700000000 - i * 60)},
						 {"unread", 0},
						 {"last", QJsonObject{{"body", "See you then!"}}}});
		}
		texts.refresh();
		(void)link.answer("sms.state",
				  {{"enabled", true},
				   {"mailboxes", QJsonArray{QJsonObject{{"did", "15550102000"},
									{"label", "Front desk"}}}}});
		(void)link.answer("sms.list", {{"conversations", convs}, {"unread", 0}});
		const QDeadlineTimer deadline(60000);
		ConversationRows &rows = *conversations.list();
		while (rows.count() < Texts::listed && !deadline.hasExpired())
			QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
		return rows.count() == Texts::listed;
	}
};

/* 40,000 contacts arrive, and in turns every one of them is renamed: the
 * conversations of their numbers take the names. Args: the contacts; 1:
 * the lists' stamps made where a long list is read, on the event parser's
 * thread (so not counted here), 0: on the interface thread. */
void BM_ConversationsRenamed(benchmark::State &state)
{
	Texts texts;
	if (!texts.fill()) {
		state.SkipWithError("conversations not listed");
		return;
	}
	const int count = int(state.range(0));
	QJsonObject lists[] = {changedEvent(contactList(count)),
			       changedEvent(contactList(count, 1))};
	if (state.range(1))
		for (QJsonObject &ev : lists)
			ContactStamps::stamp(ev);
	int turn = 0;
	for (auto _ : state)
		(void)texts.link.speak(lists[turn++ % 2]);
	state.SetItemsProcessed(state.iterations() * Texts::listed);
}
BENCHMARK(BM_ConversationsRenamed)->ArgsProduct({{40000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
