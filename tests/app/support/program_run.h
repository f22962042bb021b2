// The real program started as a child process in a private home of its
// own (configuration and data folders in a temporary directory, set up as
// a manual line so that the shell shows), with the automation probe on.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

class ProgramHome
{
public:
	ProgramHome();
	QString config() const { return dir_.path() + "/config/sv-ilo"; }
	QString logs() const { return dir_.path() + "/data/sv-ilo/logs"; }
	QString instanceName() const;
	/* The environment of the program: no SVILO_ variable but the
	 * loopback line and (when asked) the probe, this home, the given Qt
	 * platform. */
	QProcessEnvironment environment(const QString &platform, bool probe) const;
	/* The lines of the program's interface log. */
	QStringList log() const;
	int count(const QString &text) const { return log().filter(text).size(); }

private:
	QTemporaryDir dir_;
};

class Program
{
public:
	Program(const ProgramHome &home, const QStringList &args,
		const QString &platform = QStringLiteral("xcb"), bool probe = true);
	/* Ends the program (SIGTERM, then SIGKILL). */
	~Program();
	Program(const Program &) = delete;
	Program &operator=(const Program &) = delete;

	QProcess &process() { return process_; }

private:
	QProcess process_;
};
