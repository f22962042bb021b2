/*
 * Turns call log entries into flat row objects. build walks the entries and row assembles each
 * one, with its wording from outcome, its line from accountOf and the labels of other devices'
 * clips from clipLabel. The device id in the data tells this computer's answers and clips from
 * those of others; when it is empty, nothing counts as this computer's. Names come through the
 * functions given to the constructor.
 */
#include "calllogrows.h"

#include "numberforms.h"

#include <QJsonArray>

#include <algorithm>

namespace {

/* Local rows this close before the log's oldest entry are the same calls
 * as the log's, seen from here. */
constexpr qint64 sameCallSlackSec = 5;

} // namespace

// Both incoming branches return, so the "answered" test further down is met by outgoing calls
// alone. An unlisted word, or "elsewhere" on an outgoing call, falls through to the empty text.
QString CallLogRows::outcome(const QJsonObject &entry, const QString &myDevice) const
{
	const bool incoming = entry.value("dir").toString() == QLatin1String("in");
	const QString word = entry.value("outcome").toString();
	if (incoming && word == QLatin1String("answered")) {
		const QJsonObject on = entry.value("answered_on").toObject();
		const QString kind = on.value("kind").toString();
		// This computer is tested before the kind, so its own answers get the closer wording even
		// when the entry names a kind. Without the isEmpty test an empty myDevice would match an
		// entry that has no "device".
		if (!myDevice.isEmpty() && on.value("device").toString() == myDevice)
			return tr("Answered on this computer");
		if (kind == QLatin1String("desk"))
			return tr("Answered on the desk phone");
		if (kind == QLatin1String("android"))
			return tr("Answered on Android");
		if (kind == QLatin1String("web"))
			return tr("Answered on the web");
		if (!on.value("name").toString().isEmpty())
			return tr("Answered on %1").arg(on.value("name").toString());
		return tr("Answered");
	}
	if (incoming && word == QLatin1String("elsewhere")) {
		const QString extension =
			entry.value("answered_by").toObject().value("extension").toString();
		if (extension.isEmpty())
			return tr("Answered by someone else");
		// Extension "204" with the name "Ann" gives "Answered by 204 (Ann)", without a name
		// "Answered by 204". Extension and name go into one arg call, so a "%1" inside either
		// stays as it is.
		const QString name = lookupName_(extension);
		return tr("Answered by %1")
			.arg(name.isEmpty() ? extension
					    : QStringLiteral("%1 (%2)").arg(extension, name));
	}
	if (word == QLatin1String("voicemail"))
		return tr("Voicemail");
	if (word == QLatin1String("forwarded"))
		return tr("Forwarded to %1").arg(entry.value("forwarded_to").toString());
	if (word == QLatin1String("declined"))
		return tr("Declined");
	if (word == QLatin1String("missed"))
		return tr("Missed");
	if (!incoming && word == QLatin1String("answered"))
		return tr("Outgoing");
	if (word == QLatin1String("no_answer"))
		return tr("No answer");
	if (word == QLatin1String("busy"))
		return tr("Busy");
	if (word == QLatin1String("failed"))
		return tr("Failed");
	return {};
}

QString CallLogRows::clipLabel(const QJsonObject &clip)
{
	const QString kind = clip.value("kind").toString();
	QString where;
	if (kind == QLatin1String("desk"))
		where = tr("the desk phone");
	else if (kind == QLatin1String("android"))
		where = tr("Android");
	else if (kind == QLatin1String("web"))
		where = tr("the web");
	else if (!clip.value("name").toString().isEmpty())
		where = clip.value("name").toString();
	else
		where = tr("another device");
	return tr("Clip on %1").arg(where);
}

QString CallLogRows::accountOf(const QJsonObject &entry) const
{
	const QString account = entry.value("account").toString();
	const QString as = entry.value("as").toString();
	// An "as" of "x/204" gives the line number "204". Without a slash lastIndexOf is -1, and the
	// account is returned as it stands, even when empty.
	const qsizetype slash = as.lastIndexOf(QLatin1Char('/'));
	if (!account.isEmpty() || slash < 0 || !accounts_)
		return account;
	const QString lineNumber = as.mid(slash + 1);
	for (const QJsonObject &line : accounts_->rows()) {
		const QString id = line.value("id").toString();
		if (id.startsWith(QLatin1String("prov:")) &&
		    numberforms::numberOf(line.value("aor").toString()) == lineNumber)
			return id;
	}
	return {};
}

QJsonObject CallLogRows::row(const QJsonObject &entry, const QString &myDevice) const
{
	const bool incoming = entry.value("dir").toString() == QLatin1String("in");
	const QString word = entry.value("outcome").toString();
	QJsonArray clips;
	QJsonArray labels;
	for (const QJsonValue &c : entry.value("clips").toArray()) {
		QJsonObject clip = c.toObject();
		const bool local = !myDevice.isEmpty() &&
				   clip.value("device").toString() == myDevice;
		clip.insert("local", local);
		clips.append(clip);
		// The clips array keeps the local ones too, so clipLabels can be shorter and its places
		// need not match those of clips.
		if (!local)
			labels.append(clipLabel(clip));
	}
	const QString number = entry.value("number").toString();
	// "at" is cut to whole seconds, 1700000000999 becoming 1700000000, the unit in which build
	// compares it with the local rows.
	return {{"id", entry.value("id").toString()},
		{"call", entry.value("call").toString()},
		{"number", number},
		{"name", displayFor_(number, entry.value("name").toString())},
		{"dir", entry.value("dir").toString()},
		{"missed", incoming && word == QLatin1String("missed")},
		{"elsewhere", incoming && word == QLatin1String("elsewhere")},
		{"started", qint64(entry.value("at").toDouble()) / 1000},
		{"duration", entry.value("talk_s").toInteger()},
		{"account", accountOf(entry)},
		{"did", entry.value("did").toString()},
		{"outcome", outcome(entry, myDevice)},
		{"queue", entry.value("queue").toString()},
		{"clips", clips},
		{"clipLabels", labels},
		{"pending", entry.value("pending").toBool()}};
}

QList<QJsonObject> CallLogRows::build(const QJsonObject &data, bool older,
				      const QList<QJsonObject> &local) const
{
	const QString myDevice = data.value("device").toString();
	QList<QJsonObject> rows;
	for (const QJsonValue &e : data.value("entries").toArray())
		rows.append(row(e.toObject(), myDevice));
	if (older)
		return rows;

	double oldest = 0;
	if (!rows.isEmpty())
		oldest = std::ranges::min(rows, {}, [](const QJsonObject &r) {
				 return r.value("started").toDouble();
			 }).value("started").toDouble();
	// With the oldest entry at 1000, a local row at 995 is left out and one at 994 is kept. In an
	// empty log oldest stays 0, which lets every local row in.
	for (const QJsonObject &r : local)
		if (oldest == 0 || r.value("started").toDouble() < oldest - sameCallSlackSec)
			rows.append(r);
	return rows;
}
