// The demo's services as scripts/demo-services.sh starts them for
// "scripts/dev.sh run" (SIP server with its answering peer, STUN server
// and the local stand-in of the service), on ports of the test's own, and
// a fresh home that the program activates with them.
#pragma once

#include "desktop_services.h"
#include "program_run.h"
#include "test_dirs.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class DemoServices
{
public:
	DemoServices();
	/* Stops the services. */
	~DemoServices();
	DemoServices(const DemoServices &) = delete;
	DemoServices &operator=(const DemoServices &) = delete;

	bool started() const { return started_; }
	/* The port of the demo's SIP server on 127.0.0.1. */
	int sipPort() const { return sipPort_; }
	/* The variables that the demo wrote for the program. */
	QMap<QString, QString> variables() const;
	/* Points the home at the demo, the audio assistant's offer already
	 * made, in that language ("en" or "fr") and colour scheme, with the
	 * audio of files. */
	void prepare(ProgramHome &home, const QString &language, const QString &scheme) const;

private:
	int run(const QString &what) const;

	TempDir dir_;
	QString env_;
	int sipPort_ = 0;
	bool started_ = false;
};

/* A computer of a flow on the demo: the demo's services, the desktop
 * services, a fresh home and the program on it, which ends first. */
struct DemoComputer {
	DemoServices demo;
	DesktopServices desktop;
	ProgramHome home{ProgramHome::Setup::Empty};
	std::optional<Program> program;

	/* The services up, and the program started on the home that
	 * prepare() points at the demo in that language and colour scheme:
	 * whether the services are. */
	bool started(const QString &language, const QString &scheme)
	{
		if (!demo.started() || !desktop.ready())
			return false;
		demo.prepare(home, language, scheme);
		program.emplace(home, QStringList{});
		return true;
	}
};

/* The program started by prepare()'s home, its window of that title:
 * the computer activated with the demo's key, typed while the setup
 * screen shows its code (the demo's service claims a code only after a
 * while; by that claim when it comes first), and its two lines
 * registered, each step within timeoutMs. */
bool activateDemo(const ProgramHome &home, const QString &title, int timeoutMs);
