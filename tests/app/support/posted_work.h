// A wait for the work already posted to the event loop (queued calls, zero
// timers, Qt.callLater): what a test checks has NOT happened after it would
// have shown by then, without waiting a fixed time.
#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

/* Posts a call of its own and waits until the event loop has carried it
 * out, and so everything posted before it; false when it never ran. */
inline bool postedWorkDone(int timeoutMs = 5000)
{
	QObject context;
	bool ran = false;
	QTimer::singleShot(0, &context, [&ran] { ran = true; });
	return QTest::qWaitFor([&ran] { return ran; }, timeoutMs);
}
