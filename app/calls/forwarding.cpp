#include "forwarding.h"

#include "corebridge.h"

QVariantList Forwarding::list() const
{
	QVariantList out;
	for (const QJsonObject &line : bridge_.accounts()->rows()) {
		const QString account = line.value("id").toString();
		const auto state = states_.constFind(account);
		if (state == states_.constEnd())
			continue;
		QVariantMap entry = *state;
		entry.insert("label", bridge_.lineName(account));
		out.append(entry);
	}
	return out;
}

void Forwarding::take(const QJsonObject &ev)
{
	QVariantMap state = ev.toVariantMap();
	state.remove("ev");
	states_.insert(ev.value("account").toString(), state);
	emit bridge_.forwardChanged();
}

void Forwarding::set(const QString &account, const QString &mode,
		     const QString &to, bool confirm)
{
	QJsonObject args{{"mode", mode}, {"to", to}, {"confirm", confirm}};
	if (!account.isEmpty())
		args.insert("account", account);
	bridge_.send("forward.set", args, [this](const QJsonObject &r) {
		emit bridge_.forwardResult(r.value("ok").toBool(),
					   r.value("error").toString());
	});
}
