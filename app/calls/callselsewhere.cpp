#include "callselsewhere.h"

#include "corebridge.h"
#include "numberforms.h"

#include <QJsonArray>

void CallsElsewhere::onDialogs(const QJsonObject &ev)
{
	QVariantList confirmed;
	const QJsonArray dialogs = ev.value("calls").toArray();
	for (const QJsonValue &d : dialogs)
		if (d.toObject().value("state").toString() == QLatin1String("confirmed"))
			confirmed.append(d.toObject().toVariantMap());
	answered_.insert(ev.value("account").toString(), confirmed);
	emit bridge_.callElsewhereChanged();
}

QVariantMap CallsElsewhere::offered() const
{
	for (const QJsonObject &row : bridge_.calls()->rows())
		if (row.value("state").toString() != QLatin1String("ended"))
			return {};
	for (const QJsonObject &line : bridge_.accounts()->rows()) {
		const QString account = line.value("id").toString();
		const QVariantList calls = answered_.value(account);
		if (calls.isEmpty())
			continue;
		const QVariantMap first = calls.first().toMap();
		const QString remote = first.value("remote").toString();
		const QString number = numberforms::numberOf(remote);
		const QString name = first.value("remote_name").toString();
		const QString label = !name.isEmpty() && name != number
					      ? QStringLiteral("%1 (%2)").arg(name, number)
					      : number;
		return {{"account", account}, {"remote", remote}, {"number", number},
			{"name", name}, {"label", label}};
	}
	return {};
}
