#include "bridge_test.h"

#include <QtTest>

void BridgeTest::init()
{
	ScriptedTest::init();
	bridge_ = std::make_unique<CoreBridge>();
	/* The user's choice: the texts read in English whatever the test
	 * machine's language and the core's settings. */
	bridge_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(bridge_->start());
}

void BridgeTest::cleanup()
{
	bridge_.reset();
	ScriptedTest::cleanup();
}
