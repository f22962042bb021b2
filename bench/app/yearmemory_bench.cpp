// The real program's resident memory with a year of a busy office's data
// (the local service's year: 20,000 text conversations across three
// numbers, 5,000 contacts, 3,000 calls; service/year.h) beside the demo
// data: the computer activated, the user signed in, two lines registered
// at a Kamailio, the lists loaded; then VmRSS (and its anonymous and
// file-backed parts) after a minute idle, and again after every page of
// the rail opened once. Run it inside dbus-run-session under xvfb-run.
//
// Each case starts the program twice in one home. The first start, with
// the automation probe, activates the computer, waits until the lists
// have come and clicks every rail entry, checking that each opens its
// page: that is where the rail's entries are. The measured start is
// without the probe, as a person runs the program (the probe reports the
// 20,000 conversations every 400 ms, which would weigh on the figure),
// and opens the pages by real clicks at the same places.
#include "bench_main.h"
#include "../bench_smoke.h"
#include "demo.h"
#include "kamailio.h"
#include "proc_status.h"
#include "program_run.h"
#include "program_screen.h"
#include "service.h"
#include "year.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <string>

namespace {

const QString mainTitle = QStringLiteral("Sulvan Ilo");
constexpr int startMs = 120000;
constexpr int stepMs = 60000;
/* The probe's log grows fast with the year's conversations: read it
 * twice a second, and never rotated (that would lose the counts). */
constexpr int pollMs = 500;
/* The idle minute, and the settling after the pages; short in the quick
 * run, which also seeds a smaller year. */
const int idleMs = bench_smoke() ? 1000 : 60000;
const int afterPagesMs = bench_smoke() ? 1000 : 10000;
const svc::YearSize year = bench_smoke() ? svc::YearSize{2000, 500, 300} : svc::YearSize{};

const KamailioUser lineUsers[] = {{"alice", "alice-secret"}, {"support", "support-secret"}};

bool waitUntil(const std::function<bool()> &done, int ms)
{
	QElapsedTimer since;
	since.start();
	while (!done()) {
		if (since.elapsed() > ms)
			return false;
		QThread::msleep(pollMs);
	}
	return true;
}

/* Field of /proc/<pid>/status, in MB. */
double statusMb(qint64 pid, const char *field)
{
	return double(statusKb(pid, field)) / 1024.0;
}

void readMemory(benchmark::State &state, qint64 pid, const std::string &when)
{
	state.counters[when + "_rss_mb"] = statusMb(pid, "VmRSS:");
	state.counters[when + "_anon_mb"] = statusMb(pid, "RssAnon:");
	state.counters[when + "_file_mb"] = statusMb(pid, "RssFile:");
}

/* The two demo lines at the Kamailio behind proxy. */
std::string accounts(const std::string &proxy)
{
	return "[{\"line_id\":\"demo-1\",\"username\":\"alice\",\"domain\":\"127.0.0.1\","
	       "\"proxy\":\"" + proxy + "\",\"transport\":\"udp\",\"password\":\"alice-secret\","
	       "\"line\":1,\"display_name\":\"Alice Martin\",\"caller_id\":\"+15145550101\"},"
	       "{\"line_id\":\"demo-2\",\"username\":\"support\",\"domain\":\"127.0.0.1\","
	       "\"proxy\":\"" + proxy + "\",\"transport\":\"udp\",\"password\":\"support-secret\","
	       "\"line\":2,\"display_name\":\"Support (Demo Inc.)\"}]";
}

/* A rail entry: where to click, and the probe tag its page reports under. */
struct RailEntry {
	QString name, tag;
	QJsonValue at;
};

QJsonValue point(int x, int y)
{
	return QJsonArray{x, y};
}

/* The rail's entries as the probes place them: contacts and history
 * directly, keys between them, the keypad one step above contacts (it is
 * the page shown at start, opened last), voicemail, messages and
 * settings from their own reports. */
QList<RailEntry> railEntries(const ProgramHome &home)
{
	const QJsonObject people = home.lastProbe("people-nav");
	const QJsonObject sms = home.lastProbe("sms");
	const QJsonArray contacts = people.value("contacts").toArray();
	const QJsonArray history = people.value("history").toArray();
	if (contacts.size() != 2 || history.size() != 2)
		return {};
	const int x = contacts[0].toInt(), y = contacts[1].toInt();
	const int step = (history[1].toInt() - y) / 2;
	return {{"contacts", "contacts-page", people.value("contacts")},
		{"keys", "keys", point(x, y + step)},
		{"history", "history", people.value("history")},
		{"voicemail", "voicemail-page", home.lastProbe("voicemail").value("nav")},
		{"messages", "chat", sms.value("messagesNav")},
		{"settings", "settings", sms.value("settingsNav")},
		{"dialer", "dialer-features", point(x, y - step)}};
}

class Office
{
public:
	explicit Office(bool withYear)
	{
		svc::load_demo(service_);
		if (withYear)
			svc::seed_year(service_, time(nullptr), year);
		conversations_ = withYear ? year.conversations + 1 : 1;
		numbers_ = withYear ? 3 : 1;
		contacts_ = withYear ? year.contacts : 0;
	}

	/* The SIP server, the service, and a home signed in to the service;
	 * "" or what failed. */
	QString start()
	{
		if (sip_.start() != 0)
			return QStringLiteral("Kamailio did not start");
		service_.provisioning().set_accounts(accounts(sip_.proxy()));
		if (!service_.start(serviceDir_.path().toStdString()))
			return QStringLiteral("the local service did not start");
		QSettings(home_.config() + "/sv-ilo.conf", QSettings::IniFormat)
			.setValue("audio/assistant_offered", true);
		const QString core = QFileInfo(home_.logs()).dir().filePath("core");
		QFile iam(core + "/iam.json");
		if (!QDir().mkpath(core) || !iam.open(QIODevice::WriteOnly))
			return QStringLiteral("cannot write the sign-in");
		iam.write(QByteArray("{\"refresh_token\":\"") +
			  service_.identity().issue_refresh_token().c_str() +
			  "\",\"email\":\"ada@example.com\"}");
		iam.close();
		home_.useService(service_.url(), service_.ca_file());
		home_.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		home_.setVariable("LANG", "en_CA.UTF-8");
		home_.setVariable("SVILO_LOG_MAX", "4000000000");
		return {};
	}

	/* The first start, with the probe: activated, the lists in, every
	 * page opened; the rail's entries, or what failed. */
	QString learnRail(QList<RailEntry> &rail)
	{
		Program program(home_, {});
		if (!waitUntil([&] { return home_.count("probe setup-choice ") > 0; }, startMs))
			return QStringLiteral("no setup screen");
		if (!home_.runCommand("chooseManaged") ||
		    !waitUntil([&] { return home_.lastProbe("setup").value("visible") == QJsonValue(false); },
			       stepMs))
			return QStringLiteral("not activated");
		if (!waitUntil([&] {
			    return home_.lastProbe("sms").value("conversationCount").toInt() == int(conversations_) &&
				   home_.lastProbe("line-dot").value("main").toString() == "registered";
		    }, startMs))
			return QStringLiteral("the conversations did not all come, or no line registered");
		/* The voicemail entry opens its page once the messages are
		 * listed (before, it calls the voicemail). */
		if (!service_.routes().wait("GET", "/v1/voicemail/messages", 1,
					    std::chrono::milliseconds(stepMs)) ||
		    !waitUntil([&] { return home_.lastProbe("voicemail").value("nav").isArray(); }, stepMs))
			return QStringLiteral("the voicemail was not listed");
		rail = railEntries(home_);
		if (rail.isEmpty())
			return QStringLiteral("the rail was not reported");
		for (const RailEntry &e : rail) {
			const int before = home_.count(QStringLiteral(" probe %1 ").arg(e.tag));
			if (!clickInWindow(mainTitle, e.at) ||
			    !waitUntil([&] { return home_.count(QStringLiteral(" probe %1 ").arg(e.tag)) > before; },
				       stepMs))
				return QStringLiteral("the %1 entry did not open its page").arg(e.name);
			if (e.name == "contacts" &&
			    !waitUntil([&] { return home_.lastProbe("contacts-page").value("rows").toInt() >=
						    int(contacts_); }, stepMs))
				return QStringLiteral("the contacts did not all come");
		}
		return {};
	}

	/* The measured start, without the probe. */
	QString measure(benchmark::State &state, const QList<RailEntry> &rail)
	{
		const size_t channels = service_.sms().connections_made();
		Program program(home_, {}, QStringLiteral("xcb"), false);
		/* The text numbers' live channels open again (the contacts and
		 * calls come from the core's own store). */
		if (!service_.sms().wait_made(channels + numbers_, std::chrono::milliseconds(startMs)))
			return QStringLiteral("the measured start opened no live channels");
		QThread::msleep(idleMs);
		const qint64 pid = program.process().processId();
		readMemory(state, pid, "idle");
		for (const RailEntry &e : rail)
			if (!clickInWindow(mainTitle, e.at))
				return QStringLiteral("cannot click the %1 entry").arg(e.name);
		QThread::msleep(afterPagesMs);
		readMemory(state, pid, "pages");
		state.counters["peak_mb"] = statusMb(pid, "VmHWM:");
		return {};
	}

private:
	Kamailio sip_{{lineUsers[0], lineUsers[1]}};
	QTemporaryDir serviceDir_;
	svc::Service service_;
	ProgramHome home_{ProgramHome::Setup::Empty};
	size_t conversations_ = 0, contacts_ = 0, numbers_ = 0;
};

void BM_ProgramMemory(benchmark::State &state)
{
	for (auto _ : state) {
		Office office(state.range(0) != 0);
		QList<RailEntry> rail;
		QString failed = office.start();
		if (failed.isEmpty())
			failed = office.learnRail(rail);
		if (failed.isEmpty())
			failed = office.measure(state, rail);
		if (!failed.isEmpty()) {
			/* The message is kept by pointer until the report. */
			static std::string message;
			message = failed.toStdString();
			state.SkipWithError(message.c_str());
			return;
		}
	}
}
/* 0: the demo data; 1: a year of data. */
BENCHMARK(BM_ProgramMemory)->ArgName("year")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
