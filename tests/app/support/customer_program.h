// A computer of a Sulvan customer for the flows of calls read through the
// accessibility tree: activated by the local service's demo, its one line
// (Alice Martin's) registered at a SIP server of the test's own that a
// caller of the test's may call it through, signed in to the service
// account with its texts, in French, a screen reader's tree on. The test
// holds the computer; it sets its parts up, brings the program to its
// calls and plays the caller.
#pragma once

#include "atspi_tree.h"
#include "demo.h"
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_sip.h"
#include "service.h"
#include "sipp.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/* The parts, in the order they are made (the program ends first). */
struct CustomerComputer {
	/* Alice's line, and the caller of the test's that calls it. */
	static inline const KamailioUser alice{"alice", "alice-secret"};
	static inline const KamailioUser caller{"5145550123", "caller-secret"};

	Kamailio sip{{alice, caller}};
	QTemporaryDir serviceDir;
	svc::Service service;
	DesktopServices desktop;
	ProgramHome home{ProgramHome::Setup::Empty};
	std::optional<Program> program;

	/* The desktop services, the SIP server and the service (loaded with
	 * the demo and Alice's line), home pointed at it with its sound
	 * through audioDriver, in French, read by the tree, signed in; then
	 * loaded (what the test adds to the service's data meanwhile), then
	 * the program started, activated by the service from its first
	 * screen, its line registered, calls ringing as notifications: its
	 * application in tree; none when a step fails or never comes (each
	 * within timeoutMs). */
	std::optional<AtspiObject> startForCalls(const AtspiTree &tree, const QString &audioDriver, int timeoutMs,
						 const std::function<void()> &loaded = {})
	{
		home.setVariable("SVILO_AUDIO_DRIVER", audioDriver);
		if (!desktop.ready() || !ready())
			return std::nullopt;
		if (loaded)
			loaded();
		program.emplace(home, QStringList{});
		std::optional<AtspiObject> app;
		const bool up =
			QTest::qWaitFor([&] { return home.count("probe setup-choice ") > 0; }, timeoutMs) &&
			home.runCommand("chooseManaged") &&
			QTest::qWaitFor(
				[&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
				timeoutMs) &&
			QTest::qWaitFor([&] { return (app = tree.application(QStringLiteral("sv-ilo"))).has_value(); },
					timeoutMs) &&
			home.runCommand(R"(core settings.set {"key":"ui.incoming_call","value":"notification"})") &&
			QTest::qWaitFor([&] { return home.count(R"("ui.incoming_call":{"v":"notification")") > 0; },
					timeoutMs);
		return up ? app : std::nullopt;
	}

	/* The caller calling the line (sipp) as "Bob Caller", its audio the
	 * line's sent back. */
	Sipp call() const
	{
		return Sipp("call_uac_proxy_talk.xml", free_udp_port(),
			    {"-s", alice.name, "-key", "caller", caller.name, "-key", "caller_name", "Bob Caller",
			     "-au", caller.name, "-ap", caller.password, "-m", "1", "-mp",
			     std::to_string(free_udp_port()), "-rtp_echo"},
			    "127.0.0.1:" + std::to_string(sip.port()));
	}

	/* Tells the caller of call() in a call to hang up: whether it was
	 * told. */
	bool callerHangsUp(const Sipp &calling) const
	{
		const std::vector<SippMsg> invites = calling.wait_messages(
			[](const SippMsg &m) { return !m.received && m.is_request("INVITE"); }, 1,
			std::chrono::milliseconds(0));
		return !invites.empty() && tellToHangUp(calling, caller.name, invites.back().header("Call-ID"));
	}

private:
	/* The servers started and the service and home set up: whether all
	 * of it is ready. */
	bool ready()
	{
		if (sip.start() != 0 || !service.start(serviceDir.path().toStdString()))
			return false;
		svc::load_demo(service, sip.port());
		service.provisioning().set_accounts(
			"[{\"line_id\":\"demo-1\",\"username\":\"alice\",\"domain\":\"127.0.0.1\",\"proxy\":\"" +
			sip.proxy() + "\",\"transport\":\"udp\",\"password\":\"alice-secret\",\"line\":1,"
			"\"display_name\":\"Alice Martin\"}]");
		home.useService(service.url(), service.ca_file());
		home.setVariable("LANG", "fr_CA.UTF-8");
		home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
		QSettings(home.config() + "/sv-ilo.conf", QSettings::IniFormat).setValue("audio/assistant_offered", true);
		const QString core = home.logs() + "/../core";
		QFile iam(core + "/iam.json");
		return QDir().mkpath(core) && iam.open(QIODevice::WriteOnly) &&
		       iam.write(QByteArray("{\"refresh_token\":\"") + service.identity().issue_refresh_token().c_str() +
				 "\",\"email\":\"ada@example.com\"}") > 0;
	}
};
