// The fixture of the bridge's call tests: the bridge on the scripted core.
#pragma once

#include "bridge_test.h"

using CallsTest = BridgeTest;
