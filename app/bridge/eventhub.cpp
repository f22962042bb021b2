/*
 * Sorts rows into two stores by the '.' at the end of their name, so that dispatch tries one hash
 * lookup on the full event name and walks the families, in the order added, only when that finds
 * nothing.
 */
#include "eventhub.h"

void EventHub::add(const char *name, CoreLink::Handler handler)
{
	const QString key = QLatin1String(name);
	Q_ASSERT(!key.isEmpty() && handler);
	if (key.endsWith(QLatin1Char('.')))
		families_.append({key, std::move(handler)});
	else
		exact_[key].append(std::move(handler));
}

bool EventHub::dispatch(const QString &name, const QJsonObject &ev) const
{
	const auto exact = exact_.constFind(name);
	if (exact != exact_.constEnd()) {
		/* A copy: a handler may add rows while this one runs. */
		const QList<CoreLink::Handler> handlers = exact.value();
		for (const CoreLink::Handler &handle : handlers)
			handle(ev);
		return true;
	}
	bool taken = false;
	for (const auto &[prefix, handle] : families_)
		if (name.startsWith(prefix)) {
			handle(ev);
			taken = true;
		}
	return taken;
}
