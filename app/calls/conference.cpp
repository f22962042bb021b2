/*
 * Sends the user's conference requests to the core and mirrors the state the core reports back.
 * The requests change nothing here: mode, room call, participants and the rows' conference flags
 * are set only when "conference.changed" arrives.
 */
#include "conference.h"

#include "jsonlistmodel.h"

#include <QJsonArray>

Conference::Conference(CoreLink &link, JsonListModel &calls) : link_(link), calls_(calls)
{
	static const EventRow<Conference> events[] = {
		{"conference.changed", [](Conference &c, const QJsonObject &ev) { c.onChanged(ev); }},
		{"conference.fallback",
		 [](Conference &c, const QJsonObject &) {
			 c.link_.notice(tr("No conference on the server: the calls are mixed on this computer."));
		 }},
		{"conference.remove_failed",
		 [](Conference &c, const QJsonObject &) {
			 c.link_.notice(tr("That person was no longer in the conference."));
		 }},
	};
	routeEvents(link_, *this, events);
}

void Conference::merge()
{
	link_.send("conference.merge");
}

void Conference::split(const QString &call)
{
	link_.send("conference.split", {{"call", call}});
}

void Conference::add(const QString &call)
{
	link_.send("conference.add", {{"call", call}});
}

void Conference::end()
{
	link_.send("conference.end");
}

void Conference::removeParticipant(const QString &id)
{
	// The reply covers only a refused request; a person already gone is told through the
	// "conference.remove_failed" event.
	link_.send("conference.remove", {{"participant", id}}, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			link_.notice(tr("Could not remove that person."));
	});
}

void Conference::onChanged(const QJsonObject &ev)
{
	const QJsonArray mixed = ev.value("calls").toArray();
	const QString room = ev.value("call").toString();
	// A copy of the list, since the loop updates the model it came from.
	const QList<QJsonObject> rows = calls_.rows();
	for (const QJsonObject &row : rows) {
		const QJsonValue id = row.value("call");
		// Written for rows outside the conference as well, so a call that left loses its flag.
		// With calls ["a", "b"] and no room call, "a" and "b" get true and "c" false.
		const bool in = mixed.contains(id) || id.toString() == room;
		calls_.upsert({{"call", id}, {"conference", in}});
	}
	const QString mode = ev.value("mode").toString();
	mode_ = mode.isEmpty() ? QStringLiteral("local") : mode;
	roomCall_ = room;
	participants_ = ev.value("participants").toArray().toVariantList();
	// Sent last, so that listeners find the rows and the fields already up to date.
	emit changed();
}
