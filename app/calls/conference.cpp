#include "conference.h"

#include "corebridge.h"

#include <QJsonArray>

void Conference::merge()
{
	bridge_.send("conference.merge");
}

void Conference::split(const QString &call)
{
	bridge_.send("conference.split", {{"call", call}});
}

void Conference::add(const QString &call)
{
	bridge_.send("conference.add", {{"call", call}});
}

void Conference::end()
{
	bridge_.send("conference.end");
}

void Conference::removeParticipant(const QString &id)
{
	bridge_.send("conference.remove", {{"participant", id}},
		     [this](const QJsonObject &r) {
			     if (!r.value("ok").toBool())
				     emit bridge_.notice(CoreBridge::tr("Could not remove that person."));
		     });
}

void Conference::onChanged(const QJsonObject &ev)
{
	const QJsonArray mixed = ev.value("calls").toArray();
	const QString room = ev.value("call").toString();
	JsonListModel *calls = bridge_.calls();
	const QList<QJsonObject> rows = calls->rows();
	for (const QJsonObject &row : rows) {
		const QJsonValue id = row.value("call");
		const bool in = mixed.contains(id) || id.toString() == room;
		calls->upsert({{"call", id}, {"conference", in}});
	}
	const QString mode = ev.value("mode").toString();
	mode_ = mode.isEmpty() ? QStringLiteral("local") : mode;
	roomCall_ = room;
	participants_ = ev.value("participants").toArray().toVariantList();
	emit bridge_.confChanged();
}
