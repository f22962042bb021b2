/*
 * Holds the memo clips and notes in memory and answers look-ups by walking them in order. take()
 * sorts the clips once, newest first, and the look-ups rely on it: the first match is the newest.
 * Notes stay under their number as written, so a look-up by number compares keys, not texts.
 */
#include "memoindex.h"

#include "numberforms.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QString textOf(const QVariantMap &clip, const char *field)
{
	return clip.value(QLatin1String(field)).toString();
}

} // namespace

void MemoIndex::take(const QJsonObject &data)
{
	listed_ = true;
	clips_.clear();
	const QJsonArray clips = data.value("clips").toArray();
	for (const QJsonValue &c : clips)
		if (c.isObject())
			clips_.append(c.toObject().toVariantMap());
	// Stable, so clips with the same "at" keep the reply's order; a clip without one counts as 0
	// and comes after those with a positive time.
	std::stable_sort(clips_.begin(), clips_.end(), [](const QVariant &a, const QVariant &b) {
		return a.toMap().value("at").toDouble() > b.toMap().value("at").toDouble();
	});

	notes_.clear();
	const QJsonArray notes = data.value("notes").toArray();
	for (const QJsonValue &n : notes) {
		const QJsonObject note = n.toObject();
		notes_.insert(note.value("number").toString(), note.value("text").toString());
	}
}

QVariantMap MemoIndex::map() const
{
	if (!listed_)
		return {};
	return {{"clips", clips_}, {"notes", notes_}};
}

QVariantMap MemoIndex::clipWithId(const QString &id) const
{
	for (const QVariant &c : clips_)
		if (textOf(c.toMap(), "id") == id)
			return c.toMap();
	return {};
}

QVariantMap MemoIndex::clipOfCall(const QString &call) const
{
	// A clip without a "call" reads as an empty text, which an empty call would match.
	if (call.isEmpty())
		return {};
	for (const QVariant &c : clips_)
		if (textOf(c.toMap(), "call") == call)
			return c.toMap();
	return {};
}

QVariantMap MemoIndex::newestClipOf(const QString &number) const
{
	const QString key = numberforms::numberKey(number);
	if (key.isEmpty())
		return {};
	for (const QVariant &c : clips_)
		if (numberforms::numberKey(textOf(c.toMap(), "number")) == key)
			return c.toMap();
	return {};
}

QString MemoIndex::noteOf(const QString &number) const
{
	const QString key = numberforms::numberKey(number);
	if (key.isEmpty())
		return {};
	// "+1 514 555 0199" and "(514) 555-0199" both have the key 5145550199, so either form finds
	// the other's note.
	for (auto it = notes_.constBegin(); it != notes_.constEnd(); ++it)
		if (numberforms::numberKey(it.key()) == key)
			return it.value().toString();
	return {};
}

QStringList MemoIndex::numbers() const
{
	QStringList out;
	for (const QVariant &c : clips_)
		out << textOf(c.toMap(), "number");
	out << notes_.keys();
	return out;
}
