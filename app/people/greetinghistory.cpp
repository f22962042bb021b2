/*
 * Keeps the slots in the order they became active, as told by repeated calls of take(), and
 * answers from the end of that list.
 */
#include "greetinghistory.h"

namespace {

/* A slot as the service gives it: a whole number from 1; 0 for none. */
int slotOf(const QVariant &value)
{
	bool ok = false;
	const int slot = value.toInt(&ok);
	return ok && slot >= 1 ? slot : 0;
}

} // namespace

void GreetingHistory::take(const QVariantList &greetings, const QVariant &active)
{
	QList<int> listed;
	for (const QVariant &g : greetings)
		if (const int slot = slotOf(g.toMap().value(QStringLiteral("slot"))))
			listed << slot;
	order_.removeIf([&](int slot) { return !listed.contains(slot); });
	// Moved to the end, not added twice: 3, 1 with slot 3 active becomes 1, 3, and before(3) then
	// gives 1.
	if (const int now = slotOf(active); now && listed.contains(now)) {
		order_.removeAll(now);
		order_ << now;
	}
}

int GreetingHistory::before(int gone) const
{
	for (auto it = order_.crbegin(); it != order_.crend(); ++it)
		if (*it != gone)
			return *it;
	return 0;
}
