// The fixture of the bridge's people tests: the bridge on the scripted
// core.
#pragma once

#include "bridge_test.h"

using PeopleTest = BridgeTest;
