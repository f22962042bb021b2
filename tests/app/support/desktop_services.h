// The test's own desktop services on the private session bus: starts the
// fake notification and portal program (fake_desktop.cpp), speaks for the
// user and the desktop through it, and reads what it was shown.
#pragma once

#include <QProcess>
#include <QStringList>

class DesktopServices
{
public:
	DesktopServices();
	~DesktopServices();
	DesktopServices(const DesktopServices &) = delete;
	DesktopServices &operator=(const DesktopServices &) = delete;

	/* Running and owning both names. */
	bool ready() const { return ready_; }
	/* One command (see fake_desktop.cpp); true once it was carried out. */
	bool tell(const QString &command);
	/* The notifications shown so far: "<id>\t<summary>\t<body>\t<ms>". */
	QStringList notifications();
	/* Every line said so far that starts with the word, without it: the
	 * calls received (see fake_desktop.cpp), such as said("bind"). */
	QStringList said(const QString &word);

private:
	bool waitForLine(const QString &line);

	QProcess process_;
	QStringList lines_;
	bool ready_ = false;
};
