// Gives the desktop's user the headsets' hidraw nodes: installs the udev
// rules that ship in the program's resources into the system's rules
// folder through the desktop's privilege prompt (pkexec, which asks for
// the user's password), then has udev apply them to the hidraw devices
// and waits until it has. The rules travel to root inside the command
// line, which no other program can change once the prompt is up: root
// never reads a file that the user could rewrite meanwhile. One
// installation at a time. Interface thread only.
#pragma once

#include <QObject>
#include <QProcess>

#include <memory>

class ButtonAccess : public QObject
{
	Q_OBJECT

public:
	/* The rules file as the system reads it. */
	static constexpr const char *rulesPath = "/etc/udev/rules.d/70-sv-ilo-headsets.rules";

	bool running() const { return process_ != nullptr; }
	/* Starts the installation; false (and nothing started) when one runs
	 * or the rules can't be read from the resources. */
	bool start();

signals:
	/* The installation ended: ok, or what went wrong (the prompt
	 * refused or dismissed, a failed step, a prompt that can't run). */
	void finished(bool ok, const QString &detail);

private:
	void end(bool ok, const QString &detail);

	std::unique_ptr<QProcess> process_;
};
