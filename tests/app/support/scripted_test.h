// The fixture of the interface's tests with the scripted core: a private
// home for every test function, and the script reset before it.
#pragma once

#include "home_test.h"

class ScriptedTest : public HomeTest
{
	Q_OBJECT

protected slots:
	void init();
};
