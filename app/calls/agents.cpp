/*
 * Keeps the agent list as the core last reported it and turns failed status changes into notices.
 * setStatus() leaves the list alone: a new status shows once take() gets a list.
 */
#include "agents.h"

#include <QJsonArray>

Agents::Agents(CoreLink &link) : link_(link)
{
	static const EventRow<Agents> events[] = {
		{"agent.changed", [](Agents &a, const QJsonObject &ev) { a.take(ev); }},
		{"agent.failed",
		 [](Agents &a, const QJsonObject &ev) {
			 a.link_.notice(tr("The agent status didn't change (%1).")
						.arg(ev.value("code").toString()));
		 }},
	};
	routeEvents(link_, *this, events);
}

void Agents::refresh()
{
	link_.send("agent.list", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

// Replaces the list whole and emits changed() even when nothing differs; a holder without "agents"
// empties it.
void Agents::take(const QJsonObject &holder)
{
	list_ = holder.value("agents").toArray().toVariantList();
	emit changed();
}

void Agents::setStatus(const QString &agent, const QString &status)
{
	link_.send("agent.set", {{"agent", agent}, {"status", status}},
		   [this](const QJsonObject &r) {
			   if (!r.value("ok").toBool())
				   link_.notice(tr("The agent status didn't change (%1).")
							.arg(r.value("error").toString()));
		   });
}
