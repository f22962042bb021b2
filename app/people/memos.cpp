/*
 * Keeps the mirror of the core's memos and turns what the screens ask into look-ups in it.
 * Requests go out over link_ and change nothing in index_ themselves: only refresh() replaces it,
 * when its reply comes, and then emits changed(). Likewise playing_ changes only with a playback
 * event.
 */
#include "memos.h"

#include "contacts.h"
#include "numberforms.h"

#include <QJsonArray>
#include <QSet>

namespace {

constexpr qsizetype unknownDialChars = 7;

const QString dismissedKey = QStringLiteral("memo/dismissed");

/* The call part of a history row's id ("call:ms"): the whole id when it
 * has no ":". */
QString callOfHistoryId(const QString &historyId)
{
	const qsizetype colon = historyId.indexOf(QLatin1Char(':'));
	return colon < 0 ? historyId : historyId.left(colon);
}

/* The clip that this computer recorded of a call-log row: the "clip" of
 * the last of its clips marked local; empty when none. */
QString localClipOf(const QJsonObject &callLogRow)
{
	QString id;
	const QJsonArray clips = callLogRow.value("clips").toArray();
	for (const QJsonValue &c : clips)
		if (c.toObject().value("local").toBool())
			id = c.toObject().value("clip").toString();
	return id;
}

} // namespace

Memos::Memos(CoreLink &link, const Contacts &contacts) : link_(link), contacts_(contacts)
{
}

void Memos::refresh()
{
	// A reply without data still replaces the index, with an empty one, and changed() is emitted
	// all the same.
	link_.send("memo.list", {}, [this](const QJsonObject &r) {
		index_.take(r.value("data").toObject());
		emit changed();
	});
}

void Memos::playback(const QJsonObject &ev)
{
	playing_ = ev.value("state").toString() == QLatin1String("playing")
			   ? ev.value("clip").toString()
			   : QString();
	emit playingChanged();
}

bool Memos::recordOn() const
{
	return link_.setting(QStringLiteral("calls.memo_allowed"), false).toBool() &&
	       link_.setting(QStringLiteral("calls.memo_record"), false).toBool();
}

bool Memos::unknown(const QString &number) const
{
	// Code points are counted, not UTF-16 units, so a digit outside the first plane counts once;
	// "*" and "#" count as well.
	if (numberforms::dialChars(number).toUcs4().size() < unknownDialChars)
		return false;
	return contacts_.lookupName(number).isEmpty();
}

QVariantMap Memos::clipOfHistoryRow(const QString &historyId,
				    const QJsonObject &callLogRow) const
{
	QString call = callOfHistoryId(historyId);
	// With a call-log row, its local clip wins if the index has it. Otherwise only a pending row
	// is looked up by its "call"; any other gives none, even when the index holds a clip of that
	// call.
	if (!callLogRow.isEmpty()) {
		const QString local = localClipOf(callLogRow);
		const QVariantMap clip = local.isEmpty() ? QVariantMap() : index_.clipWithId(local);
		if (!clip.isEmpty())
			return clip;
		if (!callLogRow.value("pending").toBool())
			return {};
		call = callLogRow.value("call").toString();
	}
	return index_.clipOfCall(call);
}

QStringList Memos::toSave(const QList<QJsonObject> &historyRows) const
{
	QSet<QString> hidden;
	for (const QString &d : dismissed())
		hidden.insert(numberforms::numberKey(d));
	QSet<QString> seen;
	QStringList result;
	// The form first accepted under a key is the one returned, so the order of the loops below
	// decides it. The contact look-up comes last, only for keys that passed the other tests.
	const auto offer = [&](const QString &n) {
		const QString key = numberforms::numberKey(n);
		if (key.isEmpty() || seen.contains(key) || hidden.contains(key) || !unknown(n))
			return;
		seen.insert(key);
		result << n;
	};

	// A missed row with a duration of 12 is offered, one with 0 is not; a row not missed is
	// offered whatever its duration.
	for (const QJsonObject &row : historyRows)
		if (row.value("duration").toDouble() >= 1 || !row.value("missed").toBool())
			offer(row.value("number").toString());
	for (const QString &n : index_.numbers())
		offer(n);
	return result;
}

void Memos::setNote(const QString &number, const QString &text)
{
	const QString t = text.trimmed();
	// noteOf() compares by key, so the same note kept under another form of the number counts; an
	// empty text for a number without a note sends nothing.
	if (t == index_.noteOf(number).trimmed())
		return;
	link_.send("memo.note", {{"number", number}, {"text", t}});
}

void Memos::play(const QString &clip, const QString &voices)
{
	voices_ = voices.isEmpty() ? QStringLiteral("both") : voices;
	emit playingChanged();
	const int sent = link_.send("memo.play", {{"clip", clip}, {"voices", voices_}},
				      [this, clip](const QJsonObject &r) {
					      if (!r.value("ok").toBool())
						      refused(clip, r.value("error").toString());
				      });
	// A negative result is reported here in the same way as a refusal in the reply.
	if (sent < 0)
		refused(clip, QStringLiteral("core_stopped"));
}

void Memos::refused(const QString &clip, const QString &error)
{
	link_.log(QStringLiteral("warn"),
		    QStringLiteral("memo %1 not played: %2").arg(clip, error));
	link_.notice(tr("This recording can't be played."));
}

void Memos::stop()
{
	link_.send("memo.stop");
}

void Memos::remove(const QString &clip)
{
	link_.send("memo.delete", {{"clip", clip}});
}

void Memos::dismiss(const QString &number)
{
	QStringList list = dismissed();
	// The same number may be added twice; toSave() puts the keys in a set, so repeats change
	// nothing there.
	list << number;
	link_.setPref(dismissedKey, list);
	emit changed();
}

QStringList Memos::dismissed() const
{
	return link_.pref(dismissedKey).toStringList();
}
