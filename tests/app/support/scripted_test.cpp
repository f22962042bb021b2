/*
 * Sets up the home first, then resets the core double.
 */
#include "scripted_test.h"

#include "core_double.h"

void ScriptedTest::init()
{
	HomeTest::init();
	CoreDouble::reset();
}
