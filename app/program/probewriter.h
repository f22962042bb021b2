// The automation's part in the bridge (bridgetesthooks.h), for the
// program's test build and the screen tests only: each probe report is a
// "probe" line of the interface log, its tag then its fields as compact
// JSON, and "attach" takes the files it was given without asking.
#pragma once

#include <QStringList>

/* Plugs the report writer into the bridge, before the first bridge is
 * made, with the files that "attach" takes; a later call gives new files. */
void enableTestHooks(const QStringList &attach = {});
