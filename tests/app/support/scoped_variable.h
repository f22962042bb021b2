// An environment variable set (or, with a null value, unset) for the life
// of the object, then put back as it was.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class ScopedVariable
{
public:
	ScopedVariable(const char *name, const QByteArray &value)
		: name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
	{
		if (value.isNull())
			qunsetenv(name);
		else
			qputenv(name, value);
	}
	~ScopedVariable()
	{
		if (had_)
			qputenv(name_, old_);
		else
			qunsetenv(name_);
	}
	ScopedVariable(const ScopedVariable &) = delete;
	ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
	const char *name_;
	bool had_;
	QByteArray old_;
};
