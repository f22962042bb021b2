#include "voicemailcounts.h"

#include "corebridge.h"

#include <QJsonArray>

int VoicemailCounts::sum(const char *key) const
{
	int total = 0;
	for (const QJsonObject &line : lines_)
		total += line.value(QLatin1String(key)).toInt();
	return total;
}

void VoicemailCounts::refresh()
{
	bridge_.send("voicemail.get", {}, [this](const QJsonObject &r) {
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
	emit bridge_.voicemailChanged();

	const int fresh = newMessages();
	const int last = bridge_.pref(QStringLiteral("voicemail/last_new"), 0).toInt();
	if (fresh != last)
		bridge_.setPref(QStringLiteral("voicemail/last_new"), fresh);
	if (last < fresh)
		emit bridge_.voicemailArrived(fresh);
}
