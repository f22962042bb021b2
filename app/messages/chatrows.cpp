/*
 * Converts the core's JSON for chats and text messages into one common shape, so the same list and
 * thread can show both. Conversation rows combine the last message, chosen by lastOf(), with a
 * shared place; lastWords() turns that choice into words only when asked, so the rows hold no
 * translated text. Message rows carry the same members for both kinds, and those of texts add
 * "failed".
 */
#include "chatrows.h"

#include "isolate.h"
#include "numberforms.h"

namespace chatrows {

// Without a slash lastIndexOf gives -1, so the whole text is returned.
QString afterLastSlash(const QString &text)
{
	return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

QString companyOf(const QString &address)
{
	const qsizetype slash = address.indexOf(QLatin1Char('/'));
	// Cuts at the slash, then drops four characters: "ext:acme/201" becomes "ext:acme", then
	// "acme". The prefix itself isn't checked.
	return address.left(slash < 0 ? address.size() : slash).mid(4);
}

QString boxOf(const QString &conversation)
{
	if (!conversation.startsWith(QLatin1String("sms:")))
		return {};
	const qsizetype slash = conversation.indexOf(QLatin1Char('/'));
	// The length leaves out the prefix: in "sms:15550100/1555" the slash is at 12, so 8 characters
	// are taken. Without a slash, -1 takes the rest.
	return conversation.mid(4, slash < 0 ? -1 : slash - 4);
}

QString digitsOf(const QString &text)
{
	QString digits;
	for (const QChar c : text)
		if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
			digits += c;
	return digits;
}

QString peerDigits(const QString &text)
{
	// Reading whole code points matters for digits outside the basic plane, which QString stores
	// as two units. Digits stay in their own script.
	QString digits;
	for (const char32_t c : text.toUcs4())
		if (numberforms::isDecimalDigit(c))
			digits += QString::fromUcs4(&c, 1);
	// "15550100199" becomes "5550100199"; ten digits, or eleven with another first digit, stay as
	// they are.
	if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
		digits.remove(0, 1);
	return digits;
}

LastMessage lastOf(const QJsonObject &last, bool chat)
{
	using Shows = LastMessage::Shows;
	const QJsonArray files = last.value(QLatin1String("attachments")).toArray();
	const bool carries = !files.isEmpty();
	// Only chats look at "deleted". The row still tells whether the message has attachments.
	if (chat && last.value(QLatin1String("deleted")).toBool())
		return {QString(), Shows::Deleted, carries};
	const QString body = last.value(QLatin1String("body")).toString();
	if (!body.isEmpty())
		return {bidi::isolated(body), Shows::Body, carries};
	if (carries)
		return {bidi::isolated(files.first().toObject().value("name").toString()), Shows::File, true};
	return {};
}

QString lastWords(const ConversationFields &row)
{
	switch (row.lastShows()) {
	case LastMessage::Shows::Deleted: return ChatRows::tr("Message deleted");
	case LastMessage::Shows::File: return ChatRows::tr("File: %1").arg(row.lastBody());
	case LastMessage::Shows::Body: return row.lastBody().toString();
	case LastMessage::Shows::Nothing: break;
	}
	return {};
}

ConversationRow chatRow(const QJsonObject &c, const QString &name, const QString &me)
{
	const QJsonObject last = c.value("last").toObject();
	// A conversation without "as" belongs to the user's main address.
	QString as = c.value("as").toString();
	if (as.isEmpty())
		as = me;
	auto place = std::make_shared<const ConversationPlace>(
		ConversationPlace{c.value("kind").toString(), as, afterLastSlash(as)});
	return std::make_shared<const ConversationFields>(ConversationFields{
		c.value("id").toString(), c.value("peer").toString(), name, lastOf(last, true),
		std::move(place), c.value("last_at").toDouble(), c.value("unread").toInt(),
		last.value("mine").toBool(), last.value("pending").toBool()});
}

ConversationPlaceRef smsPlace(const QString &box, const QString &shown)
{
	return std::make_shared<const ConversationPlace>(
		ConversationPlace{QStringLiteral("sms"), box, shown});
}

// The place is passed in ready-made so that all rows of a box can share one object. The name stays
// empty for the caller to fill.
ConversationFields smsRow(const QJsonObject &c, const ConversationPlaceRef &place)
{
	const auto member = [&c](const char *name) { return c.value(QLatin1String(name)); };
	const QJsonObject last = member("last").toObject();
	return {member("id").toString(), member("remote").toString(), QString(),
		lastOf(last, false), place, member("last_at").toDouble(), member("unread").toInt(),
		last.value(QLatin1String("out")).toBool(), last.value(QLatin1String("pending")).toBool()};
}

// Takes the furthest reader, so in a group one peer is enough: positions 4 and 9 give 9, and
// messages up to 9 count as seen.
qint64 peersRead(const QJsonArray &members, const QString &me)
{
	qint64 read = 0;
	for (const QJsonValue &v : members) {
		const QJsonObject m = v.toObject();
		if (m.value("address").toString() != me)
			read = qMax(read, qint64(m.value("read_seq").toDouble()));
	}
	return read;
}

QJsonObject chatMessage(const QJsonObject &m, qint64 readUpTo)
{
	const qint64 seq = qint64(m.value("seq").toDouble());
	const bool mine = m.value("mine").toBool();
	const QJsonValue files = m.value("attachments");
	return {{"id", m.value("id").toString()},
		{"seq", double(seq)},
		{"from", m.value("from").toString()},
		{"body", m.value("body").toString()},
		{"mine", mine},
		{"pending", m.value("pending").toBool()},
		{"deleted", m.value("deleted").toBool()},
		{"edited", m.value("edited_at").toDouble() > 0},
		{"created_at", m.value("created_at").toDouble()},
		{"attachments", files.isArray() ? files.toArray() : QJsonArray()},
		{"seen", mine && seq >= 1 && seq <= readUpTo}};
}

QJsonObject smsMessage(const QJsonObject &m)
{
	static const char *const fields[] = {"url", "name", "type", "size", "path"};
	QJsonArray files;
	for (const QJsonValue &v : m.value("attachments").toArray()) {
		const QJsonObject a = v.toObject();
		QJsonObject file;
		// Inserting an undefined value adds no key, so a field the attachment lacks is missing
		// here too.
		for (const char *field : fields)
			file.insert(QLatin1String(field), a.value(QLatin1String(field)));
		files.append(file);
	}
	const QString status = m.value("status").toString();
	// Either the flag or one of the two early statuses makes the message pending.
	const bool pending = m.value("pending").toBool() || status == QLatin1String("pending") ||
			     status == QLatin1String("sending");
	return {{"id", m.value("id").toString()},
		{"seq", 0},
		{"from", QString()},
		{"body", m.value("body").toString()},
		{"mine", m.value("out").toBool()},
		{"pending", pending},
		{"deleted", false},
		{"edited", false},
		{"created_at", m.value("created_at").toDouble()},
		{"attachments", files},
		{"seen", false},
		{"failed", status == QLatin1String("failed")}};
}

} // namespace chatrows
