/*
 * Turns short test calls into the JSON that the bridge expects, and sends it through CoreDouble.
 * Some words deliver a single event; those for lists that the bridge fetches deliver a change
 * event, then answer the list command of that name. Since an answer takes its "id" from the last
 * such command recorded, the event has to come first. The rest read the recorded commands or a
 * signal spy.
 */
#include "core_words.h"

#include "core_double.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Fields of extra win over those of the same name, which is how callers replace a default.
QJsonObject with(QJsonObject object, const QJsonObject &extra)
{
	for (auto it = extra.begin(); it != extra.end(); ++it)
		object.insert(it.key(), it.value());
	return object;
}

/* The device id of this computer in the call logs of the tests. */
const QString thisDevice = QStringLiteral("this-computer");

/* The core's entry of the service's call log that the bridge shows as the
 * history row: "started" (s) and "duration" as "at" (ms) and "talk_s",
 * "missed" as the outcome word, a clip's "local" as its device; a row
 * without id gets one from its place. */
QJsonObject callLogEntry(const QJsonObject &row, qsizetype place)
{
	// Starts from the whole row, so fields with no translation here (a number, a name) pass
	// through unchanged.
	QJsonObject entry = row;
	for (const char *field : {"started", "duration", "missed", "clips"})
		entry.remove(field);
	if (!row.contains("id"))
		entry.insert("id", QStringLiteral("row%1").arg(place));
	// As a double, because milliseconds outgrow an int: 1700000000 s becomes 1700000000000.
	entry.insert("at", row.value("started").toDouble() * 1000);
	entry.insert("talk_s", row.value("duration").toInt());
	// An outcome given in the row stands. Otherwise "missed" comes first, then an incoming call
	// counts as answered even with a duration of 0, while an outgoing one needs more than 0 s:
	// "out" with 0 gives "no_answer", with 12 "answered".
	if (!row.contains("outcome")) {
		const bool in = row.value("dir").toString() == QLatin1String("in");
		entry.insert("outcome", row.value("missed").toBool() ? "missed"
					: in || row.value("duration").toInt() > 0 ? "answered"
					: "no_answer");
	}
	QJsonArray clips;
	for (const QJsonValue &c : row.value("clips").toArray()) {
		QJsonObject clip = c.toObject();
		// take() also removes "local" from the clip; a clip without it counts as one of the other
		// device.
		clip.insert("device", clip.take("local").toBool() ? thisDevice : QStringLiteral("other"));
		clips.append(clip);
	}
	// An empty list is left out, so the entry has no "clips" field at all.
	if (!clips.isEmpty())
		entry.insert("clips", clips);
	return entry;
}

} // namespace

void deliver(const QString &name, QJsonObject fields)
{
	fields.insert("ev", name);
	CoreDouble::deliver(fields);
}

QJsonObject callEvent(const QString &call, const QString &state, const QJsonObject &extra)
{
	return with({{"ev", "call.state"}, {"call", call}, {"state", state},
		     {"peer", "sip:5551234@127.0.0.1"}, {"account", "a"}},
		    extra);
}

void callState(const QString &call, const QString &state, const QJsonObject &extra)
{
	// Two layers of defaults: extra replaces "dir" here, then the merged fields replace those of
	// callEvent.
	CoreDouble::deliver(callEvent(call, state, with({{"dir", "in"}}, extra)));
}

void lineState(const QString &account, const QString &state, const QJsonObject &extra)
{
	deliver("account.state", with({{"account", account}, {"state", state}}, extra));
}

void addLine(const QString &account, const QString &state)
{
	lineState(account, state);
	// Lets a test count or read only the commands that its own steps cause afterwards.
	CoreDouble::clearCommands();
}

void listAccounts(const QJsonArray &accounts)
{
	deliver("prov.config");
	CoreDouble::answer("account.list",
			   {{"ok", true}, {"data", QJsonObject{{"accounts", accounts}}}});
}

void coreSettings(const QJsonObject &values)
{
	QJsonObject settings;
	for (auto it = values.begin(); it != values.end(); ++it)
		settings.insert(it.key(),
				QJsonObject{{"v", it.value()}, {"lock", false}, {"src", "user"}});
	deliver("settings.changed", {{"settings", settings}});
}

QJsonObject contactRecord(const QString &id, const QString &name,
			  const QStringList &numbers, const QJsonObject &extra)
{
	QJsonArray phones;
	// The size is read before the append, so ids run from "p1" in the order of the numbers;
	// "primary_phone" below relies on that.
	for (const QString &number : numbers)
		phones.append(QJsonObject{{"id", QString("p%1").arg(phones.size() + 1)},
					  {"number", number}});
	return with({{"id", id}, {"name", name}, {"phones", phones}, {"primary_phone", "p1"}},
		    extra);
}

void setContacts(const QJsonArray &records)
{
	deliver("contacts.changed", {{"contacts", records}});
}

void setSampleBooks()
{
	deliver("contacts.changed",
		{{"books", QJsonArray{QJsonObject{{"id", "b2"}, {"name", "Sales team"}}}},
		 {"contacts", QJsonArray{contactRecord("c1", "Zoé Roy", {"5145550101"}),
					 contactRecord("c2", "Élise Tremblay", {"5145550102"},
						       {{"book", "b2"}}),
					 contactRecord("c3", "Yves Star", {"5145550103"},
						       {{"favorite", true}})}}});
}

void setDirectory(const QJsonArray &entries)
{
	deliver("directory.changed", {{"name", "Company"}, {"entries", entries}});
}

void setCallLog(const QJsonArray &rows)
{
	QJsonArray entries;
	// The size before the append is the row's place: the first row without an id becomes "row0",
	// the second "row1".
	for (const QJsonValue &row : rows)
		entries.append(callLogEntry(row.toObject(), entries.size()));
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"entries", entries}, {"enabled", true},
						 {"older", true}, {"device", thisDevice}}}});
}

void setSpam(const QString &number, const QString &kind)
{
	// Both lists are always sent, so a kind that is neither word empties them and takes back an
	// earlier mark.
	QJsonArray mine;
	QJsonArray confirmed;
	if (kind == QLatin1String("mine"))
		mine.append(QJsonObject{{"number", number}, {"ref", "r1"}});
	else if (kind == QLatin1String("confirmed"))
		confirmed.append(QJsonObject{{"number", number}, {"label", "Spam"}});
	deliver("spam.changed");
	CoreDouble::answer("spam.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"mine", mine}, {"confirmed", confirmed}}}});
}

QJsonObject memoClip(const QString &id, const QString &call, const QString &number,
		     double at, const QJsonObject &extra)
{
	// "at" goes out as given, with no conversion from seconds as in the call log; the file name
	// follows the id, "m1" giving "m1.opus".
	return with({{"id", id}, {"call", call}, {"number", number}, {"dir", "in"}, {"at", at},
		     {"seconds", 8}, {"file", id + ".opus"}},
		    extra);
}

void setMemos(const QJsonArray &clips, const QJsonArray &notes)
{
	deliver("memo.changed");
	CoreDouble::answer("memo.list",
			   {{"ok", true}, {"data", QJsonObject{{"clips", clips}, {"notes", notes}}}});
}

void setTexts(bool enabled)
{
	deliver("sms.state");
	CoreDouble::answer("sms.state", {{"ok", true}, {"data", QJsonObject{{"enabled", enabled}}}});
}

void lineDialogs(const QString &account, const QJsonArray &calls)
{
	deliver("dialog.state", {{"account", account}, {"calls", calls}});
}

QJsonObject argsOf(const QString &name)
{
	// Removing the "id" leaves only what a test can compare with a fixed object.
	QJsonObject args = CoreDouble::lastCommand(name);
	args.remove("id");
	args.remove("cmd");
	return args;
}

int countOf(const QString &name)
{
	// Counts since the last clearCommands() or reset(); refused commands are not among them.
	return int(CoreDouble::commandNames().count(name));
}

void answerCommand(const QJsonObject &command, const QJsonObject &result)
{
	// A failed check returns from this function only, so the calling test still runs its next
	// lines. Taking the command itself, not its name, allows replies to older commands, in
	// whatever order the test wants.
	QVERIFY2(command.contains("id"), "no such command was sent");
	QJsonObject r = result;
	r.insert("ev", "result");
	r.insert("id", command.value("id"));
	CoreDouble::deliver(r);
}

QStringList noticesOf(const QSignalSpy &spy)
{
	QStringList out;
	// Reads the first argument of each emission, so the spied signal must have at least one.
	for (const QList<QVariant> &args : spy)
		out << args.at(0).toString();
	return out;
}
