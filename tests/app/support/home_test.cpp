/*
 * Gives each test function a new home, dropped again after it.
 */
#include "home_test.h"

void HomeTest::init()
{
	home_ = std::make_unique<TestHome>();
}

void HomeTest::cleanup()
{
	home_.reset();
}
