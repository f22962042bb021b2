// Where the automation of the program's tests plugs into the bridge: the
// probe reports that the screens' and the whole program's tests read, and
// the files that the messages' "attach" takes without asking. The program's
// test build and the screen tests plug in the one implementation
// (app/program/probewriter.h); the shipped program plugs in nothing and
// links none of it: nothing is reported and "attach" always asks.
#pragma once

#include <QStringList>
#include <QVariantMap>

class CoreBridge;

class BridgeTestHooks
{
public:
	virtual ~BridgeTestHooks() = default;

	/* One report of a screen or of the program, under its tag. */
	virtual void report(CoreBridge &core, const QString &tag,
			    const QVariantMap &fields) = 0;
	/* The files that "attach" takes without asking. */
	virtual QStringList attach() const = 0;

	/* Plugged in once, before the first bridge (whose log then writes
	 * every line); the hooks stay for the rest of the process. */
	static void plugIn(BridgeTestHooks &hooks);
	/* The hooks plugged in, or null. */
	static BridgeTestHooks *plugged();
};
