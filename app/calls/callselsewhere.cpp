/*
 * Keeps, per line account, the confirmed calls from the core's dialog events and derives from them
 * the one call to offer. Nothing offered is stored: offered() works it out afresh from the
 * answered calls, this computer's rows and the order of the lines. That is why changes in the
 * calls model are passed on as changed() too.
 */
#include "callselsewhere.h"

#include "jsonlistmodel.h"
#include "numberforms.h"

#include <QJsonArray>

CallsElsewhere::CallsElsewhere(CoreLink &link, const JsonListModel &calls,
			       const JsonListModel &lines)
	: calls_(calls), lines_(lines)
{
	static const EventRow<CallsElsewhere> events[] = {
		{"dialog.state",
		 [](CallsElsewhere &e, const QJsonObject &ev) {
			 /* With a target: a colleague's line, not the user's. */
			 if (!ev.contains("target"))
				 e.onDialogs(ev);
		 }},
	};
	routeEvents(link, *this, events);
	connect(&calls, &QAbstractItemModel::rowsInserted, this, &CallsElsewhere::changed);
	connect(&calls, &QAbstractItemModel::rowsRemoved, this, &CallsElsewhere::changed);
	connect(&calls, &QAbstractItemModel::dataChanged, this, &CallsElsewhere::changed);
}

void CallsElsewhere::onDialogs(const QJsonObject &ev)
{
	QVariantList confirmed;
	const QJsonArray dialogs = ev.value("calls").toArray();
	for (const QJsonValue &d : dialogs)
		if (d.toObject().value("state").toString() == QLatin1String("confirmed"))
			confirmed.append(d.toObject().toVariantMap());
	// Replaces the account's whole list, so an event with no confirmed call clears what was
	// offered for that line.
	answered_.insert(ev.value("account").toString(), confirmed);
	emit changed();
}

QVariantMap CallsElsewhere::offered() const
{
	// An ended row still on screen does not block the offer; a row in another state does.
	for (const QJsonObject &row : calls_.rows())
		if (row.value("state").toString() != QLatin1String("ended"))
			return {};
	// Goes through the lines' model because the hash has no order of its own.
	for (const QJsonObject &line : lines_.rows()) {
		const QString account = line.value("id").toString();
		const QVariantList calls = answered_.value(account);
		if (calls.isEmpty())
			continue;
		const QVariantMap first = calls.first().toMap();
		const QString remote = first.value("remote").toString();
		const QString number = numberforms::numberOf(remote);
		const QString name = first.value("remote_name").toString();
		// Name "Anna" with number "204" gives "Anna (204)"; an empty name, or one equal to the
		// number, gives just "204".
		const QString label = !name.isEmpty() && name != number
					      ? QStringLiteral("%1 (%2)").arg(name, number)
					      : number;
		return {{"account", account}, {"remote", remote}, {"number", number},
			{"name", name}, {"label", label}};
	}
	return {};
}
