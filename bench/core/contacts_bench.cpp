// Contacts.
//
// FirstSync: a core enrolled at the local service, whose contacts service
// holds 5,000 contacts, takes them all on its first sync: from "prov.start"
// to the "contacts.changed" that lists 5,000 synced contacts (a new core
// and data directory each time). The counter rss_kib is the growth of this
// process's resident memory over the whole run.
//
// NumberLookup: contacts_has_number over 5,000 contacts of one phone each
// (the store filled directly, no core running): a number that matches the
// last contact, and one that matches none. Counter rss_kib as above.
//
// Save: the core thread's step that writes "contacts.json" after a change
// of one of 5,000 contacts (the store filled directly, no core running):
// the state printed, its hash, the file written, synced and renamed into
// place.
#include "../bench_smoke.h"
#include "contacts_service.h"
#include "core.h"
#include "core_harness.h"
#include "proc_stats.h"
#include "service.h"
#include "services/contacts/contacts_int.h"
#include "corefeatures.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using ms = std::chrono::milliseconds;

constexpr int CONTACTS = 5000;

std::string number_of(int i)
{
	return "+1514" + std::to_string(5000000 + i);
}

std::string contact_json(int i)
{
	return "{\"id\":\"s" + std::to_string(i) + "\",\"book\":\"personal\","
	       "\"seq\":1,\"first_name\":\"Person\",\"last_name\":\"" +
	       std::to_string(i) + "\",\"phones\":[{\"id\":\"p_" +
	       std::to_string(10000 + i) + "\",\"type\":\"work\",\"number\":\"" +
	       number_of(i) + "\"}],\"favorite\":false}";
}

void BM_ContactsFirstSync(benchmark::State &state)
{
	TempDir dir;
	svc::Service service;
	if (!start_with_contacts(service, dir.path(), CONTACTS,
				 [](size_t i) { return contact_json((int)i); })) {
		state.SkipWithError("no service");
		return;
	}
	const long rss0 = proc_rss_kib();
	int run = 0;
	for (auto _ : state) {
		const std::string data = dir.path() + "/core" +
					 std::to_string(run++);
		CoreHarness core;
		if (core.start("{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			       "\"127.0.0.1:0\",\"transports\":\"udp\",\"audio\":"
			       "{\"driver\":\"aufile\"},\"data_dir\":\"" + data +
			       "\",\"ca_file\":\"" + service.ca_file() + "\"}")) {
			state.SkipWithError("core did not start");
			break;
		}
		core.command("prov.start", "\"url\":\"" + service.url() + "\"");
		core.command("prov.enroll", "\"token\":\"BENCH\"");
		const Json ev = core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" &&
			       e.boolean("synced") &&
			       e.obj("contacts").count() == CONTACTS;
		}, ms(60000));
		if (!ev.valid()) {
			state.SkipWithError("not synced");
			break;
		}
		core.stop();
	}
	state.counters["rss_kib"] = (double)(proc_rss_kib() - rss0);
	service.stop();
}
BENCHMARK(BM_ContactsFirstSync)->Unit(benchmark::kMillisecond)
	->UseRealTime()->Iterations(bench_iterations(5));

/* The user's book of CONTACTS contacts, put straight into the store. */
void put_contacts()
{
	for (int i = 0; i < CONTACTS; i++) {
		Json given(contact_json(i));
		struct odict *c = nullptr;
		if (!contacts_normalise(&c, given.get(),
					("s" + std::to_string(i)).c_str(),
					"personal", nullptr))
			contacts_put(c);
	}
}

void BM_ContactsNumberLookup(benchmark::State &state)
{
	const long rss0 = proc_rss_kib();
	put_contacts();
	const bool hit = state.range(0) != 0;
	const std::string want = hit ? "(514) " + number_of(CONTACTS - 1)
						 .substr(5)
				     : "+1 438 000 0000";
	for (auto _ : state) {
		const bool found = contacts_has_number(want.c_str(), nullptr);
		if (found != hit) {
			state.SkipWithError("wrong answer");
			break;
		}
	}
	state.counters["rss_kib"] = (double)(proc_rss_kib() - rss0);
	contacts_drop_all();
}
BENCHMARK(BM_ContactsNumberLookup)->Arg(1)->Arg(0)
	->Unit(benchmark::kMicrosecond);

/* The store works below the core's data directory; without a running core
 * the benchmark sets it itself. */
void set_data_dir(const std::string &dir)
{
	auto *cc = const_cast<struct core_conf *>(core_conf_get());
	str_ncpy(cc->data_dir, dir.c_str(), sizeof(cc->data_dir));
}

void BM_ContactsSave(benchmark::State &state)
{
	TempDir dir;
	set_data_dir(dir.path());
	put_contacts();
	const Json changed(contact_json(CONTACTS));
	bool with = false;
	for (auto _ : state) {
		/* One contact more or less: every save writes. */
		state.PauseTiming();
		with = !with;
		struct odict *c = nullptr;
		if (!with)
			contacts_remove("extra");
		else if (!contacts_normalise(&c, changed.get(), "extra", "personal", nullptr))
			contacts_put(c);
		state.ResumeTiming();
		if (contacts_save()) {
			state.SkipWithError("not written");
			break;
		}
	}
	contacts_drop_all();
	set_data_dir("");
}
BENCHMARK(BM_ContactsSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
