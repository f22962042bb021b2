/*
 * Keeps two hash tables by spam key, refilled whole from each reply, and answers look-ups from
 * them without asking the core. Filling and looking up both go through spamKey, so differently
 * written forms of a number meet.
 */
#include "spammarks.h"

#include "numberforms.h"

#include <QJsonArray>

namespace {

constexpr qsizetype listedKeyMin = 7;
constexpr qsizetype reportableKeyMin = 10;

void fill(QHash<QString, QString> &list, const QJsonValue &entries, const char *field)
{
	list.clear();
	const QJsonArray array = entries.toArray();
	for (const QJsonValue &e : array) {
		const QJsonObject entry = e.toObject();
		// Entries with the same key collapse and the later one stays: "5550100199" and
		// "15550100199" both become "15550100199".
		list.insert(numberforms::spamKey(entry.value("number").toString()),
			    entry.value(QLatin1String(field)).toString());
	}
}

/* In characters: a digit outside the first plane is one. */
qsizetype lengthOf(const QString &key)
{
	return key.toUcs4().size();
}

} // namespace

void SpamMarks::take(const QJsonObject &data)
{
	fill(mine_, data.value("mine"), "ref");
	fill(confirmed_, data.value("confirmed"), "label");
	++revision_;
}

QString SpamMarks::of(const QString &number) const
{
	const QString key = numberforms::spamKey(number);
	if (lengthOf(key) < listedKeyMin)
		return {};
	// The user's own mark wins when a number is on both lists.
	if (mine_.contains(key))
		return QStringLiteral("mine");
	if (confirmed_.contains(key))
		return QStringLiteral("confirmed");
	return {};
}

bool SpamMarks::reportable(const QString &number)
{
	return lengthOf(numberforms::spamKey(number)) >= reportableKeyMin;
}
