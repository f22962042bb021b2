#include "linekeys.h"

#include "corebridge.h"

#include <QJsonArray>

namespace {

QString refusal(const QString &error)
{
	if (error == QLatin1String("empty"))
		return CoreBridge::tr("No call is parked there.");
	if (error == QLatin1String("park_unavailable"))
		return CoreBridge::tr("The park isn't available right now, so the call stays here: a parked call couldn't be taken back.");
	if (error == QLatin1String("not_established"))
		return CoreBridge::tr("Answer the call first.");
	if (error == QLatin1String("no_account"))
		return CoreBridge::tr("This line isn't connected.");
	return CoreBridge::tr("The key didn't work (%1).").arg(error);
}

} // namespace

void LineKeys::take(const QJsonObject &report)
{
	if (!report.contains("keys"))
		return;
	keys_ = report.value("keys").toArray().toVariantList();
	placed_ = report.value("placed").toBool();
	emit bridge_.keysChanged();
}

void LineKeys::press(int slot, const QString &call)
{
	QJsonObject args{{"slot", slot}};
	if (!call.isEmpty())
		args.insert("call", call);
	bridge_.send("keys.press", args, [this](const QJsonObject &r) { pressed(r); });
}

void LineKeys::pressed(const QJsonObject &reply)
{
	if (!reply.value("ok").toBool()) {
		emit bridge_.notice(refusal(reply.value("error").toString()));
		return;
	}
	const QJsonObject data = reply.value("data").toObject();
	const QString action = data.value("action").toString();
	if (action == QLatin1String("line"))
		emit bridge_.lineKeyPressed(data.value("account").toString());
	else if (action == QLatin1String("park"))
		emit bridge_.notice(CoreBridge::tr("Call parked. It waits on the Park key in Keys, where you or a colleague take it back."));
}
