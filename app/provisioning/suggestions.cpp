/*
 * Sends the user's suggestions to the core and keeps the list it reports. A refused request is
 * told through sent() straight from the reply; otherwise the outcome comes as a "feedback.sent"
 * event, and a success there loads the list again.
 */
#include "suggestions.h"

#include <QJsonArray>
#include <QSysInfo>

Suggestions::Suggestions(CoreLink &link) : link_(link)
{
	static const EventRow<Suggestions> events[] = {
		{"feedback.sent",
		 [](Suggestions &s, const QJsonObject &ev) {
			 const bool ok = ev.value("ok").toBool();
			 emit s.sent(ok, ev.value("ref").toString(), ev.value("error").toString());
			 if (ok)
				 s.load();
		 }},
		{"feedback.list",
		 [](Suggestions &s, const QJsonObject &ev) {
			 // On failure the list fetched before stays, with no signal.
			 if (!ev.value("ok").toBool())
				 return;
			 s.list_ = ev.value("items").toArray().toVariantList();
			 emit s.changed();
		 }},
	};
	routeEvents(link_, *this, events);
}

void Suggestions::send(const QString &kind, const QString &title, const QString &body)
{
	link_.send("feedback.send",
		   {{"kind", kind},
		    {"title", title.trimmed()},
		    {"body", body.trimmed()},
		    {"app_version", QStringLiteral(SVILO_APP_VERSION)},
		    {"platform", QSysInfo::kernelType()}},
		   [this](const QJsonObject &r) {
			   if (!r.value("ok").toBool())
				   emit sent(false, QString(), r.value("error").toString());
		   });
}

void Suggestions::load()
{
	link_.send("feedback.list");
}
