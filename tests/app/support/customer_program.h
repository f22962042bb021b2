// A computer of a Sulvan customer for the flows of calls read through the
// accessibility tree: activated by the local service's demo, its one line
// (Alice Martin's) registered at a SIP server of the test's own that a
// caller of the test's may call it through, signed in to the service
// account with its texts, in French, a screen reader's tree on. The test
// owns the parts; these set them up and bring the program to its calls.
#pragma once

#include "atspi_tree.h"
#include "demo.h"
#include "kamailio.h"
#include "program_run.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <optional>

/* The service (started in dir) loaded with the demo and Alice's line at
 * sip (started here), and home pointed at it, in French, read by the
 * tree, signed in: whether all of it is ready. */
inline bool readyForCustomer(svc::Service &service, const QString &dir, Kamailio &sip, ProgramHome &home)
{
	if (sip.start() != 0 || !service.start(dir.toStdString()))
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

/* The program of home, started, activated by the service from its first
 * screen, its line registered, calls ringing as notifications: its
 * application in the tree; none when a step never comes (each within
 * timeoutMs). */
inline std::optional<AtspiObject> customerReadyForCalls(const ProgramHome &home, const AtspiTree &tree,
							 int timeoutMs)
{
	std::optional<AtspiObject> app;
	const bool up =
		QTest::qWaitFor([&] { return home.count("probe setup-choice ") > 0; }, timeoutMs) &&
		home.runCommand("chooseManaged") &&
		QTest::qWaitFor([&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
				timeoutMs) &&
		QTest::qWaitFor([&] { return (app = tree.application(QStringLiteral("sv-ilo"))).has_value(); },
				timeoutMs) &&
		home.runCommand(R"(core settings.set {"key":"ui.incoming_call","value":"notification"})") &&
		QTest::qWaitFor([&] { return home.count(R"("ui.incoming_call":{"v":"notification")") > 0; }, timeoutMs);
	return up ? app : std::nullopt;
}
