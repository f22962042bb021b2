// The shipped program: no automation. It reads no test variable, polls no
// command file, writes no probe report and keeps the built-in update feed.
#include "programhooks.h"

void prepareTestHooks() {}

void startTestHooks(CoreBridge &) {}

void pointUpdaterAtTestFeed(Updater::Config &) {}
