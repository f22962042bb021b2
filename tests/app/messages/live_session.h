// The messages area's tests with the real core and the local service over
// verified HTTPS: the service with its demo data, the core pointed at it
// through the program's variables, signed in to the service account by an
// earlier run, and the bridge that the test starts, activates and restarts
// on the same data folder.
#pragma once

#include "corebridge.h"
#include "service.h"

#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>

class LiveSession
{
public:
	/* The demo's text box and the conversation its live channel announces. */
	static constexpr char box[] = "+15550102000";
	static constexpr char demoText[] = "sms:15550102000/15550103000";
	/* Generous for a loaded machine: each step waits on a condition. */
	static constexpr int stepMs = 60000;

	LiveSession();
	~LiveSession();

	/* Starts the service and points the program's variables at it;
	 * false when it can't listen. */
	bool serve();
	/* A bridge on the core, started and ready; the last one goes first. */
	CoreBridge *startBridge();
	/* The running bridge activated by the service and showing its texts. */
	bool activate();
	void stopBridge();

	svc::Service &service() { return service_; }
	CoreBridge &bridge() { return *bridge_; }
	QObject *area(const char *name) const;

private:
	QTemporaryDir dir_;
	svc::Service service_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<CoreBridge> bridge_;
};
