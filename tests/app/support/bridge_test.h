// The fixture of the bridge's tests with the scripted core: a started
// bridge for every test function, whose texts read in English whatever the
// test machine's language; core_words.h speaks for the core.
#pragma once

#include "core_words.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <memory>

class BridgeTest : public ScriptedTest
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	std::unique_ptr<CoreBridge> bridge_;
};
