// The test process's own environment, read and changed. In a Qt test the
// changes go through Qt's environment lock: QtTest's watchdog thread reads
// its time-out from the environment, under that lock, as each test
// function begins, and a bare setenv meanwhile can move the variables
// from under that read.
#pragma once

#include <cstdlib>
#include <string>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QtGlobal>
#endif

/* The variable's value; empty when it is not set. */
inline std::string test_env_get(const char *name)
{
#ifdef QT_CORE_LIB
	return qgetenv(name).toStdString();
#else
	const char *value = getenv(name);
	return value ? value : "";
#endif
}

inline void test_env_set(const char *name, const std::string &value)
{
#ifdef QT_CORE_LIB
	qputenv(name, QByteArray::fromStdString(value));
#else
	setenv(name, value.c_str(), 1);
#endif
}

inline void test_env_unset(const char *name)
{
#ifdef QT_CORE_LIB
	qunsetenv(name);
#else
	unsetenv(name);
#endif
}

/* Sets the variable back to what test_env_get read (unset when empty). */
inline void test_env_restore(const char *name, const std::string &before)
{
	if (before.empty())
		test_env_unset(name);
	else
		test_env_set(name, before);
}
