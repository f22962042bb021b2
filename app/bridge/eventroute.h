// One row of the event hub's table: the name of a core event and what the
// bridge does with it. Each area of the bridge keeps its own constant table
// and hands it to CoreBridge::addRoutes at construction; the hub looks the
// name up instead of walking a chain of comparisons.
#pragma once

#include <QJsonObject>

class CoreBridge;

struct EventRoute {
	/* An event name, or a prefix ending in '.' that takes the events of
	 * that family which no row names exactly. */
	const char *name;
	/* Runs on the interface thread with the parsed event, "ev" included. */
	void (*handle)(CoreBridge &bridge, const QJsonObject &ev);
};
