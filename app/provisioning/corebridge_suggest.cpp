// The user's suggestions to the service.
#include "corebridge.h"

#include <QSysInfo>

void CoreBridge::sendSuggestion(const QString &kind, const QString &title,
				const QString &body)
{
	send("feedback.send",
	     {{"kind", kind},
	      {"title", title.trimmed()},
	      {"body", body.trimmed()},
	      {"app_version", appVersion()},
	      {"platform", QSysInfo::kernelType()}},
	     [this](const QJsonObject &r) {
		     // A refused request ends here, with no reference; the outcome of one the core
		     // accepted comes with the "feedback.sent" event, which on success also has the list
		     // loaded again.
		     if (!r.value("ok").toBool())
			     emit suggestionSent(false, QString(),
						 r.value("error").toString());
	     });
}

void CoreBridge::loadSuggestions()
{
	send("feedback.list");
}
