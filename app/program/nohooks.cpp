// The shipped program: no automation. It reads no test variable, polls no
// command file and writes no probe report.
#include "programhooks.h"

void prepareTestHooks() {}

void startTestHooks(CoreBridge &) {}
