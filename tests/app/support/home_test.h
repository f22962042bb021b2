// The fixture of the interface's tests: every test function runs in a
// private home of its own (see TestHome).
#pragma once

#include "test_home.h"

#include <QObject>

#include <memory>

class HomeTest : public QObject
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	std::unique_ptr<TestHome> home_;
};
