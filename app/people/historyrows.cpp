/*
 * Turns stored call records into the texts and flags that a list of calls shows. The plain members
 * are read from the row, while the computed ones are worked out by compute() from the row together
 * with contacts, lines, memos, marks, places and the clock. Because these sources change without
 * the row changing, each has a slot that calls touch() with the names of the fields depending on
 * it. A computed field that gains a new source must be added to that source's slot, or views keep
 * the old value.
 */
#include "historyrows.h"

#include "calltexts.h"
#include "contacts.h"
#include "lines.h"
#include "numberforms.h"
#include "ownlines.h"
#include "records.h"
#include "timetexts.h"
#include "wallclock.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

/* The texts of the page's rows keep the page's own context. */
QString rowText(const char *text)
{
	return QCoreApplication::translate("HistoryRow", text);
}

const QString separator = QStringLiteral("  ·  ");

const QList<RowModel::Member> members = {
	{"id", QMetaType::fromType<QString>()},
	{"number", QMetaType::fromType<QString>()},
	{"name", QMetaType::fromType<QString>()},
	{"dir", QMetaType::fromType<QString>()},
	{"missed", QMetaType::fromType<bool>()},
	{"started", QMetaType::fromType<double>()},
	{"duration", QMetaType::fromType<int>()},
	{"account", QMetaType::fromType<QString>()},
	{"dnd", QMetaType::fromType<bool>()},
	{"elsewhere", QMetaType::fromType<bool>()},
	/* The service's rows only: how the call ended, in words. */
	{"outcome", QMetaType::fromType<QString>()},
	{"queue", QMetaType::fromType<QString>()},
	{"clipLabels", QMetaType::fromType<QVariantList>()},
	{"pending", QMetaType::fromType<bool>()},
	/* This computer's rows only: how a call that never got through
	 * ended. */
	{"answered", QMetaType::fromType<bool>()},
	{"declined", QMetaType::fromType<bool>()},
	{"code", QMetaType::fromType<int>()},
};

// Each name here needs its branch in compute(); one without it would come out as an invalid value.
const QList<RowModel::Computed> computed = {
	{"named"}, {"known"}, {"contactName"}, {"memoNote"}, {"titleText"}, {"titleItalic"},
	{"spam"}, {"place"}, {"clipId"}, {"clipNote"}, {"dayKey"}, {"dayText", true},
	{"timeText", true}, {"notThrough"}, {"secondLine", true}, {"lineText"}, {"textable"},
	{"featureCode"},
};

// JSON numbers are doubles, which hold whole seconds since the epoch exactly; toInt() would be too
// narrow for times after early 2038.
qint64 startedOf(const QJsonObject &row)
{
	return qint64(row.value("started").toDouble());
}

/* When the call ended: its talk time after its start. */
qint64 endedOf(const QJsonObject &row)
{
	return startedOf(row) + std::max(0, row.value("duration").toInt());
}

/* A call of this computer that never got through (the service's rows
 * say it in their outcome); a row without "answered" was answered. */
bool notThrough(const QJsonObject &row)
{
	// Compared with false itself, because a missing "answered" is undefined and not equal to it.
	// toBool() would make false of both and turn rows without the member into failed calls.
	return row.value("outcome").toString().isEmpty() && row.value("answered") == QJsonValue(false) &&
	       !row.value("missed").toBool() && !row.value("elsewhere").toBool();
}

} // namespace

HistoryRows::HistoryRows(const Contacts &contacts)
	: RowModel("id", members, computed), contacts_(contacts)
{
}

// Until this is called lines_ and records_ are null, and the fields resting on them are empty or
// fall back to the contacts and the number. Those already shown are therefore touched here.
void HistoryRows::attach(const Lines &lines, Records &records)
{
	lines_ = &lines;
	records_ = &records;
	touch({"memoNote", "titleText", "titleItalic", "spam", "place", "clipId", "secondLine",
	       "lineText"});
}

void HistoryRows::touch(std::initializer_list<const char *> names)
{
	QList<int> roles;
	for (const char *name : names)
		roles.append(role(name));
	touchRoles(roles);
}

// The title and the second line are included because a note can stand in as the title, and the
// number then moves to the second line.
void HistoryRows::memosChanged()
{
	touch({"memoNote", "titleText", "titleItalic", "clipId", "secondLine"});
}

// The day's text changes with the date alone, the time's text at any turn of the clock.
void HistoryRows::clockTurned(bool newDay)
{
	if (newDay)
		touch({"timeText", "dayText"});
	else
		touch({"timeText"});
}

void HistoryRows::spamChanged() { touch({"spam"}); }
void HistoryRows::placesChanged() { touch({"place", "secondLine"}); }
// A number that becomes one of the user's own lines changes who the row is about, hence the
// contact, memo and title fields besides the line's name.
void HistoryRows::linesChanged()
{
	touch({"lineText", "secondLine", "contactName", "memoNote", "titleText", "titleItalic"});
}

QString HistoryRows::numberKeyOf(const QJsonObject &row) const
{
	return numberforms::numberKey(row.value("number").toString());
}

// Decides whom a row is about, by rank: an own line, then a contact, then a memo note. At most one
// of the three texts is filled, which compute() and secondLine() rely on. The note is looked up
// only when the row's name is no more than a number; "named" is set apart from all this.
HistoryRows::Who HistoryRows::whoOf(const QJsonObject &row) const
{
	const QString number = row.value("number").toString();
	const QString name = row.value("name").toString();
	Who who;
	who.named = !numberforms::isNumberText(name);
	const QString line = lines_ ? ownlines::lineOf(*lines_, contacts_, number) : QString();
	if (!line.isEmpty())
		who.lineName = lines_->name(line);
	else if (contacts_.hasContact(number))
		who.contactName = contacts_.displayFor(number, name);
	else if (!who.named && records_)
		who.memoNote = records_->memoNoteFor(number);
	return who;
}

// With fewer than two lines the name would tell nothing, and an account that is no longer among
// the lines has none to show; both give an empty text.
QString HistoryRows::lineText(const QJsonObject &row) const
{
	const QString account = row.value("account").toString();
	if (!lines_ || lines_->model().count() < 2 || lines_->model().indexOf(account) < 0)
		return {};
	return lines_->name(account);
}

// Joins what is known of the call in a fixed order: number, place, duration or ending, outcome,
// queue, sync state, line. The number is put here only when the title has something else to show,
// else it would stand twice.
QString HistoryRows::secondLine(const QJsonObject &row) const
{
	const QString number = row.value("number").toString();
	const QString outcome = row.value("outcome").toString();
	const Who who = whoOf(row);
	QStringList parts;
	if (who.named || !who.lineName.isEmpty() || !who.memoNote.isEmpty() ||
	    !who.contactName.isEmpty())
		parts << numberforms::prettyNumber(number);
	const QString place = records_ ? records_->placeOf(number) : QString();
	if (!place.isEmpty())
		parts << place;
	const int duration = row.value("duration").toInt();
	// The first case that fits wins, so the order matters: a call with talk time shows that, and
	// do-not-disturb is asked before "missed" because such rows are marked missed too. Rows with
	// an outcome skip the plain endings, as the outcome says it below. For a call that didn't get
	// through, code 486 gives its reason text, while a missing code reads as 0 and gives "No
	// answer".
	if (duration > 0)
		parts << TimeTexts::duration(duration);
	else if (row.value("dnd").toBool())
		parts << rowText(QT_TRANSLATE_NOOP("HistoryRow", "Missed (Do not disturb)"));
	else if (row.value("missed").toBool() && outcome.isEmpty())
		parts << rowText(QT_TRANSLATE_NOOP("HistoryRow", "Missed"));
	else if (row.value("elsewhere").toBool() && outcome.isEmpty())
		parts << rowText(QT_TRANSLATE_NOOP("HistoryRow", "Answered on another phone"));
	else if (notThrough(row) && row.value("declined").toBool())
		parts << rowText(QT_TRANSLATE_NOOP("HistoryRow", "Declined"));
	else if (notThrough(row))
		parts << (row.value("code").toInt() >= 400
				  ? CallTexts::endReason(row.value("code").toInt(), QString())
				  : rowText(QT_TRANSLATE_NOOP("HistoryRow", "No answer")));
	if (!outcome.isEmpty())
		parts << outcome;
	if (!row.value("queue").toString().isEmpty())
		parts << row.value("queue").toString();
	if (row.value("pending").toBool())
		parts << rowText(QT_TRANSLATE_NOOP("HistoryRow", "syncing"));
	const QString line = lineText(row);
	if (!line.isEmpty())
		parts << line;
	return parts.join(separator);
}

// Rows run from the newest start down, so the scan can stop early, but a call begun before `since`
// may end after it. It therefore looks one day further back: with since 100000, a row started at
// 99000 that lasted 1500 counts with 100500, and the first row started before 13600 ends the scan.
// A longer call may be missed.
QList<qint64> HistoryRows::endsAfter(qint64 since) const
{
	constexpr qint64 daySeconds = 24 * 3600;
	QList<qint64> ends;
	for (const QJsonObject &row : rows()) {
		if (startedOf(row) < since - daySeconds)
			break;
		if (const qint64 ended = endedOf(row); ended > since)
			ends.append(ended);
	}
	return ends;
}

QVariant HistoryRows::compute(const QJsonObject &row, int r) const
{
	const QByteArray name = computedName(r);
	const QString number = row.value("number").toString();
	if (name == "named" || name == "contactName" || name == "memoNote" || name == "titleText" ||
	    name == "titleItalic") {
		const Who who = whoOf(row);
		if (name == "named")
			return who.named;
		if (name == "contactName")
			return who.contactName;
		if (name == "memoNote")
			return who.memoNote;
		// Italic marks a title taken from a memo note rather than from a name.
		if (name == "titleItalic")
			return !who.named && !who.memoNote.isEmpty() && who.contactName.isEmpty();
		// The title's order: own line, contact, the name the call came with, the first line of the
		// note, and last the number itself.
		return !who.lineName.isEmpty()	  ? who.lineName
		       : !who.contactName.isEmpty() ? who.contactName
		       : who.named		  ? row.value("name").toString()
		       : !who.memoNote.isEmpty()  ? who.memoNote.section(QLatin1Char('\n'), 0, 0)
						  : numberforms::prettyNumber(number);
	}
	if (name == "known")
		return contacts_.hasContact(number);
	if (name == "spam")
		return records_ ? records_->spamOf(number) : QString();
	if (name == "place")
		return records_ ? records_->placeOf(number) : QString();
	if (name == "clipId")
		return records_ ? records_->memoClipOfCall(row.value("id").toString()).value("id").toString()
				: QString();
	if (name == "clipNote")
		return row.value("clipLabels").toVariant().toStringList().join(separator);
	// The local date as one number that sorts by day: 5 March 2024 gives 20240305.
	if (name == "dayKey") {
		const QDate day = QDateTime::fromSecsSinceEpoch(startedOf(row)).date();
		return day.year() * 10000 + day.month() * 100 + day.day();
	}
	if (name == "dayText")
		return TimeTexts::day(startedOf(row), wallclock::now(), QLocale());
	if (name == "timeText")
		return TimeTexts::callTime(startedOf(row), endedOf(row), wallclock::now(), QLocale());
	if (name == "notThrough")
		return notThrough(row);
	if (name == "secondLine")
		return secondLine(row);
	if (name == "lineText")
		return lineText(row);
	if (name == "featureCode")
		return numberforms::isFeatureCode(number);
	// Ten or more ASCII digits, whatever else is written between them: "+1 (555) 010-0199" has
	// eleven and passes, an extension such as 204 doesn't.
	if (name == "textable")
		return std::count_if(number.begin(), number.end(), [](QChar c) {
			       return c >= QLatin1Char('0') && c <= QLatin1Char('9');
		       }) >= 10;
	return {};
}
