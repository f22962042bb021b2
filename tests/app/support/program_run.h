// The real program, in its test build ("sv-ilo-test": the shipped program
// with the automation that these tests drive it by), started as a child
// process in a private home of its own (configuration and data folders in
// a temporary directory, set up as a manual line so that the shell shows,
// or left empty as after a fresh install), with the automation probe on.
// Where the test's environment says SVILO_TEST_READER=1 (the flows of the
// sanitizer tree), a screen reader listens while the program runs: its
// accessibility is on and every event of its tree is heard.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

class AtspiListener;

class ProgramHome
{
public:
	enum class Setup { ManualLine, Empty };

	explicit ProgramHome(Setup setup = Setup::ManualLine);
	QString config() const { return dir_.path() + "/config/sv-ilo"; }
	QString logs() const { return dir_.path() + "/data/sv-ilo/logs"; }
	/* The path of the program's single-instance socket. */
	QString instanceName() const;
	/* The environment of the program: no SVILO_ variable but the
	 * loopback line and (when asked) the probe, this home, the given Qt
	 * platform. */
	QProcessEnvironment environment(const QString &platform, bool probe) const;
	/* A further variable of the program's environment. */
	void setVariable(const QString &name, const QString &value);
	/* Points the program's provisioning, sign-in and text messages at
	 * one service, trusted through its CA file. */
	void useService(const std::string &url, const std::string &caFile);
	/* The lines of the program's interface log. */
	QStringList log() const;
	/* How many of those lines hold the text. */
	int count(const QString &text) const;
	/* The fields of the last probe record of that tag (empty when none). */
	QJsonObject lastProbe(const QString &tag) const;

	/* Writes one line to the probe's command file and waits (up to 20 s)
	 * until the program has carried it out; its "ok". */
	bool runCommand(const QString &line) const { return runCommands({line}); }
	/* The same with several lines at once, which the program carries out
	 * in a row: whether it did all of them. */
	bool runCommands(const QStringList &lines) const;
	/* Has the probe take a picture of the window and waits (up to 20 s)
	 * for it: the file, or empty. */
	QString takePicture() const;

private:
	QByteArray logBytes() const;
	QTemporaryDir dir_;
	QProcessEnvironment extra_;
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
	/* What the program wrote on its standard error so far, which goes on
	 * to the test's own too. */
	const QByteArray &errors() const { return errors_; }

private:
	/* Started before the program, ended after it. */
	std::unique_ptr<AtspiListener> reader_;
	QProcess process_;
	QByteArray errors_;
};
