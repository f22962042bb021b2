/*
 * Joins the memos, the spam marks and the places of numbers behind one object, which passes their
 * change signals on to the screens. Core events come in through one routing table, and each leads
 * to a reload, a playback update, a notice or a new place lookup. Marking or unmarking a number
 * only sends a command; the lists here change when a "spam.changed" event has them fetched again.
 * Some answers depend on the shown history, so a change of the call log or the contacts also
 * counts as a memo change.
 */
#include "records.h"

#include "contacts.h"
#include "history.h"
#include "numberforms.h"

namespace {

/* The newest row of the history with the number's key; empty when none. */
QJsonObject latestCallWith(const JsonListModel &history, const QString &number)
{
	const QString key = numberforms::numberKey(number);
	if (key.isEmpty())
		return {};
	// The first match is the newest because the rows run from newest to oldest; another order
	// would attach an old call to a spam mark.
	for (const QJsonObject &row : history.rows())
		if (numberforms::numberKey(row.value("number").toString()) == key)
			return row;
	return {};
}

} // namespace

Records::Records(CoreLink &link, const Contacts &contacts, const History &history)
	: link_(link), history_(history), memos_(link, contacts)
{
	connect(&memos_, &Memos::changed, this, &Records::memoChanged);
	connect(&memos_, &Memos::playingChanged, this, &Records::memoPlayingChanged);
	connect(&places_, &Places::changed, this, &Records::placesChanged);
	/* The memo answers read the names of numbers and the call log. */
	connect(&contacts, &Contacts::changed, this, &Records::memoChanged);
	connect(&history, &History::callLogChanged, this, &Records::memoChanged);

	// The handlers capture nothing and get their Records as an argument, so one static table can
	// serve any instance.
	static const EventRow<Records> events[] = {
		{"memo.changed", [](Records &r, const QJsonObject &) { r.memos_.refresh(); }},
		{"memo.clip", [](Records &r, const QJsonObject &) { r.memos_.refresh(); }},
		{"memo.playback",
		 [](Records &r, const QJsonObject &ev) { r.memos_.playback(ev); }},
		{"spam.changed", [](Records &r, const QJsonObject &) { r.refreshSpam(); }},
		{"spam.reported", [](Records &r, const QJsonObject &ev) { r.reported(ev); }},
		{"places.changed",
		 [](Records &r, const QJsonObject &ev) {
			 // An event without a key makes all labels stale, while one that names a key only has
			 // the waiting numbers asked again.
			 r.placesArrived(ev.value("key").toString().isEmpty());
		 }},
		{"call.place", [](Records &r, const QJsonObject &) { r.placesArrived(false); }},
	};
	routeEvents(link_, *this, events);
}

void Records::refresh()
{
	memos_.refresh();
	refreshSpam();
}

void Records::refreshSpam()
{
	link_.send("spam.list", {}, [this](const QJsonObject &r) {
		// The lists are replaced before the signal, so that a binding woken by it reads the new
		// marks and revision.
		spam_.take(r.value("data").toObject());
		emit spamChanged();
	});
}

void Records::reported(const QJsonObject &ev)
{
	const QString ref = ev.value("ref").toString();
	if (ev.value("ok").toBool())
		link_.notice(ev.value("clip").toString() == QLatin1String("sent")
				     ? tr("Report and clip sent to Sulvan (%1)").arg(ref)
				     : tr("Report sent to Sulvan (%1)").arg(ref));
	else
		link_.notice(ev.value("error").toString() == QLatin1String("not_active")
				     ? tr("Marked as spam on this computer")
				     : tr("Marked as spam here, but the report couldn't be sent to Sulvan"));
}

QVariantMap Records::memoClipOfCall(const QString &historyId) const
{
	/* A row of the service's call log, not one of this computer's. */
	const bool callLogRow =
		history_.callLogEnabled() && history_.local().indexOf(historyId) < 0;
	return memos_.clipOfHistoryRow(historyId, callLogRow ? history_.callLog().get(historyId)
							     : QJsonObject());
}

QStringList Records::memoToSave() const
{
	return memos_.toSave(history_.shown().rows());
}

void Records::markSpam(const QString &number, const QString &note, const QString &clip)
{
	/* The core reduces the number to its digits itself. */
	QJsonObject mark{{"number", number},
			 {"note", note.trimmed()},
			 {"app_version", QStringLiteral(SVILO_APP_VERSION)},
			 {"platform", "desktop"}};
	const QJsonObject call = latestCallWith(history_.shown(), number);
	if (!call.isEmpty()) {
		// Whatever isn't "in" is sent as "out", a row without a direction included.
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
	link_.send("spam.mark", mark);
}

void Records::unmarkSpam(const QString &number)
{
	link_.send("spam.unmark", {{"number", number}});
}
