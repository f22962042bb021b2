// What the screens ask about a number's spam marks and place, and the
// user's own marks.
#include "corebridge.h"
#include "numberforms.h"

namespace {

/* The newest row of the history with the number's key; empty when none. */
QJsonObject latestCallWith(const JsonListModel &history, const QString &number)
{
	const QString key = numberforms::numberKey(number);
	if (key.isEmpty())
		return {};
	for (const QJsonObject &row : history.rows())
		if (numberforms::numberKey(row.value("number").toString()) == key)
			return row;
	return {};
}

} // namespace

QString CoreBridge::spamOf(const QString &number) const
{
	return records_.spam().of(number);
}

bool CoreBridge::spamReportable(const QString &number) const
{
	return SpamMarks::reportable(number);
}

void CoreBridge::markSpam(const QString &number, const QString &note, const QString &clip)
{
	/* The core reduces the number to its digits itself. */
	QJsonObject mark{{"number", number},
			 {"note", note.trimmed()},
			 {"app_version", appVersion()},
			 {"platform", "desktop"}};
	const QJsonObject call = latestCallWith(*history(), number);
	if (!call.isEmpty()) {
		mark.insert("direction", call.value("dir").toString() == QLatin1String("in")
						 ? QStringLiteral("in")
						 : QStringLiteral("out"));
		mark.insert("call_at", call.value("started"));
		mark.insert("duration", call.value("duration"));
		const QString did = call.value("did").toString();
		if (!did.isEmpty())
			mark.insert("did", did);
	}
	if (!clip.isEmpty())
		mark.insert("clip", clip);
	send("spam.mark", mark);
}

void CoreBridge::unmarkSpam(const QString &number)
{
	send("spam.unmark", {{"number", number}});
}

QString CoreBridge::placeOf(const QString &number)
{
	return records_.places().placeOf(number);
}
