#include "voicemailcounts.h"

#include <QJsonArray>

VoicemailCounts::VoicemailCounts(CoreLink &link) : link_(link)
{
	static const EventRow<VoicemailCounts> events[] = {
		{"voicemail.state",
		 [](VoicemailCounts &v, const QJsonObject &ev) { v.take(ev); }},
	};
	routeEvents(link_, *this, events);
}

int VoicemailCounts::sum(const char *key) const
{
	int total = 0;
	for (const QJsonObject &line : lines_)
		total += line.value(QLatin1String(key)).toInt();
	return total;
}

void VoicemailCounts::refresh()
{
	link_.send("voicemail.get", {}, [this](const QJsonObject &r) {
		const QJsonArray lines = r.value("data").toObject().value("accounts").toArray();
		for (const QJsonValue &line : lines)
			take(line.toObject());
	});
}

void VoicemailCounts::take(const QJsonObject &report)
{
	const QString account = report.value("account").toString();
	if (account.isEmpty())
		return;
	lines_.insert(account, report);
	emit changed();

	const int fresh = newMessages();
	const int last = link_.pref(QStringLiteral("voicemail/last_new"), 0).toInt();
	if (fresh != last)
		link_.setPref(QStringLiteral("voicemail/last_new"), fresh);
	if (last < fresh)
		emit arrived(fresh);
}
