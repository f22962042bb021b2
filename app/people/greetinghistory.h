// The order in which the greetings of one mailbox were made active, so
// that deleting the active greeting makes the one active before it active
// again rather than the default greeting. Interface thread only.
#pragma once

#include <QList>
#include <QVariant>

class GreetingHistory
{
public:
	/* Another mailbox: nothing known of its order. */
	void clear() { order_.clear(); }
	/* The mailbox's greetings as the service lists them and its active
	 * slot (null or invalid: the default greeting): the active one is
	 * the latest, and greetings no longer listed are forgotten. */
	void take(const QVariantList &greetings, const QVariant &active);
	/* The slot to make active once the greeting of slot `gone` is
	 * deleted: the latest other one still known; 0 for the default. */
	int before(int gone) const;

private:
	/* Slots, the one made active last at the end. */
	QList<int> order_;
};
