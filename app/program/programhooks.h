// The points of the program's start where its test build adds the
// automation that the whole-program tests drive it by (testhooks.cpp and
// testfeed.cpp, in "sv-ilo-test" only); the shipped "sv-ilo" links
// nohooks.cpp, where they do nothing.
#pragma once

#include "updater.h"

class CoreBridge;

/* Before the bridge is made. */
void prepareTestHooks();

/* Once the main window is up. */
void startTestHooks(CoreBridge &core);

/* Before the updater is made: the tests' own update feed. */
void pointUpdaterAtTestFeed(Updater::Config &config);
