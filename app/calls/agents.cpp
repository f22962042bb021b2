#include "agents.h"

#include "corebridge.h"

#include <QJsonArray>

void Agents::refresh()
{
	bridge_.send("agent.list", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

void Agents::take(const QJsonObject &holder)
{
	list_ = holder.value("agents").toArray().toVariantList();
	emit bridge_.agentsChanged();
}

void Agents::setStatus(const QString &agent, const QString &status)
{
	bridge_.send("agent.set", {{"agent", agent}, {"status", status}},
		     [this](const QJsonObject &r) {
			     if (!r.value("ok").toBool())
				     emit bridge_.notice(CoreBridge::tr("The agent status didn't change (%1).")
								 .arg(r.value("error").toString()));
		     });
}
