/*
 * Keeps one forwarding state per account and matches outcomes to the changes asked for here. set()
 * counts a change once the core accepts it and finish() counts it down, so the outcome of a change
 * not started here is dropped. list() joins the states with the lines model.
 */
#include "forwarding.h"

#include "lines.h"

Forwarding::Forwarding(CoreLink &link, const Lines &lines) : link_(link), lines_(lines)
{
	static const EventRow<Forwarding> events[] = {
		{"forward.state", [](Forwarding &f, const QJsonObject &ev) { f.take(ev); }},
		{"forward.result", [](Forwarding &f, const QJsonObject &ev) { f.finish(ev); }},
	};
	routeEvents(link_, *this, events);
	connect(&lines, &Lines::changed, this, &Forwarding::changed);
}

QVariantList Forwarding::list() const
{
	QVariantList out;
	for (const QJsonObject &line : lines_.model().rows()) {
		const QString account = line.value("id").toString();
		const auto state = states_.constFind(account);
		if (state == states_.constEnd())
			continue;
		QVariantMap entry = *state;
		entry.insert("label", lines_.name(account));
		out.append(entry);
	}
	return out;
}

void Forwarding::take(const QJsonObject &ev)
{
	QVariantMap state = ev.toVariantMap();
	state.remove("ev");
	states_.insert(ev.value("account").toString(), state);
	emit changed();
}

void Forwarding::set(const QString &account, const QString &mode,
		     const QString &to, bool confirm)
{
	QJsonObject args{{"mode", mode}, {"to", to}, {"confirm", confirm}};
	if (!account.isEmpty())
		args.insert("account", account);
	link_.send("forward.set", args, [this](const QJsonObject &r) {
		// The account comes from the reply because the caller may have named none; finish() looks
		// up the name in its event.
		if (r.value("ok").toBool())
			++pending_[r.value("data").toObject().value("account").toString()];
		else
			emit result(false, r.value("error").toString());
	});
}

void Forwarding::finish(const QJsonObject &ev)
{
	const auto waiting = pending_.find(ev.value("account").toString());
	if (waiting == pending_.end())
		return;
	// Two accepted changes count 2, then 1, then the entry goes, so a third outcome finds nothing.
	if (--*waiting == 0)
		pending_.erase(waiting);
	emit result(ev.value("ok").toBool(), ev.value("error").toString());
}
