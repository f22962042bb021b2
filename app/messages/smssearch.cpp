/*
 * Runs the search of the texts and narrows the conversation list with the same words. setText
 * drops the former hits and sends the words to the core; each "sms.found" event for them then
 * replaces all the rows, until one says it is done. Replies and events that belong to earlier
 * words are ignored, so a late one can't disturb the current search.
 */
#include "smssearch.h"

#include "chatrows.h"
#include "contacts.h"
#include "conversations.h"
#include "numberforms.h"
#include "textmessages.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace {

/* The core searches at most this many bytes (UTF-8) of a text. */
constexpr int coreSearchBytes = 127;

/* The text as the core keeps it: at most its first 127 bytes, never
 * cutting a character. */
QString coreForm(const QString &text)
{
	QString kept;
	int bytes = 0;
	// Going by whole code points never splits a surrogate pair. After 126 bytes, a character of
	// two bytes would make 128, so the text ends at 126.
	for (const char32_t c : text.toUcs4()) {
		const QString ch = QString::fromUcs4(&c, 1);
		bytes += int(ch.toUtf8().size());
		if (bytes > coreSearchBytes)
			break;
		kept += ch;
	}
	return kept;
}

} // namespace

SmsSearch::SmsSearch(CoreLink &link, const Contacts &contacts, const TextMessages &texts,
		     Conversations &conversations)
	: link_(link), contacts_(contacts), texts_(texts), conversations_(conversations),
	  found_("id",
		 {{"id", QMetaType::fromType<QString>()},
		  {"conversation", QMetaType::fromType<QString>()},
		  {"name", QMetaType::fromType<QString>()},
		  {"snippet", QMetaType::fromType<QString>()},
		  {"created_at", QMetaType::fromType<double>()},
		  {"out", QMetaType::fromType<bool>()},
		  {"as", QMetaType::fromType<QString>()}},
		 QStringLiteral("created_at"))
{
	static const EventRow<SmsSearch> events[] = {
		{"sms.found", [](SmsSearch &s, const QJsonObject &ev) { s.onFound(ev); }},
	};
	routeEvents(link_, *this, events);
}

void SmsSearch::setText(const QString &text)
{
	const QString q = text.trimmed();
	if (q == text_)
		return;
	text_ = q;
	conversations_.setSearch(q);
	// The old hits go at once, so that none stands under the new words while the core searches.
	found_.reset({});
	searching_ = false;
	problem_.clear();
	if (texts_.enabled()) {
		// Under two characters the texts aren't searched: an empty "q" goes instead and searching_
		// stays false. The conversation list is narrowed all the same.
		if (q.size() < 2) {
			link_.send("sms.search", {{"q", QString()}});
		} else {
			searching_ = true;
			link_.send("sms.search", {{"q", q}}, [this, q](const QJsonObject &r) {
				// The text may have changed since the command went, so its reply counts only for
				// the same words. An ok reply leaves searching_ set, since the hits come by event.
				if (q != text_ || r.value("ok").toBool())
					return;
				searching_ = false;
				problem_ = r.value("error").toString() == QLatin1String("not_connected")
						   ? tr("Could not search the texts: the service can't be reached.")
						   : tr("Could not search the texts.");
				emit changed();
			});
		}
	}
	emit changed();
}

bool SmsSearch::current(const QString &q) const
{
	// The short form counts only for a text over the limit. For 100 times "é", 200 bytes, an
	// answer for the first 63 is taken: they fill 126 bytes and one more would pass 127.
	return q == text_ || (text_.toUtf8().size() > coreSearchBytes && q == coreForm(text_));
}

void SmsSearch::onFound(const QJsonObject &ev)
{
	if (!current(ev.value("q").toString()))
		return;
	const QJsonArray results = ev.value("results").toArray();
	/* The conversations' rows by id, looked up once per hit. */
	QHash<QString, ConversationRow> conversations;
	if (!results.isEmpty())
		for (const ConversationRow &row : texts_.rows())
			conversations.insert(row->id().toString(), row);
	QList<QJsonObject> rows;
	for (const QJsonValue &v : results) {
		const QJsonObject r = v.toObject();
		const QString conversation = r.value("conversation").toString();
		const ConversationRow convRow = conversations.value(conversation);
		// The name is the one of the conversation's row, else the contact's, else the number
		// written out. A hit whose conversation isn't in the list therefore still gets a name.
		QString name = convRow ? convRow->name().toString() : QString();
		if (name.isEmpty()) {
			const QString peer = chatrows::afterLastSlash(conversation);
			name = contacts_.lookupName(peer.mid(1));
			if (name.isEmpty())
				name = numberforms::prettyNumber(peer);
		}
		// The row's mailbox comes first; without one it is read from the conversation's id.
		QString as = convRow ? convRow->as() : QString();
		if (as.isEmpty())
			as = chatrows::boxOf(conversation);
		const QString snippet = r.value("snippet").toString();
		rows.append({{"id", r.value("id").toString()},
			     {"conversation", conversation},
			     {"name", name},
			     {"snippet", snippet.isEmpty() ? r.value("body").toString() : snippet},
			     {"created_at", r.value("created_at").toDouble()},
			     {"out", r.value("out").toBool()},
			     {"as", as}});
	}
	// Newest first; hits of the same time keep the core's order.
	std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
		return a.value("created_at").toDouble() > b.value("created_at").toDouble();
	});
	found_.reset(rows);
	// An event without "done" shows its hits while the search goes on.
	searching_ = !ev.value("done").toBool();
	emit changed();
}

void SmsSearch::openHit(const QString &conversation, const QString &id)
{
	// A conversation already open isn't opened again. The seek comes after the opening, so that it
	// meets the hit's own conversation.
	if (conversation != conversations_.open())
		conversations_.openChat(conversation);
	conversations_.seek(id);
}
