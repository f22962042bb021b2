// Busy lamps: the core's work per dialog-info NOTIFY for 64 watched lamps,
// each getting one document per second for 30 s (1920 documents): the
// scan of the body into the lamp's table and the "dialog.state" event
// built from it and encoded as JSON. Counters: time per NOTIFY, and the
// heap in use before and after the 1920 documents (flat: the tables are
// fixed and every event is released).
#include "calls/dialoginfo.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int LAMPS = 64;
constexpr int SECONDS = 30;

/* The document of lamp i in second s: a full state with one dialog that
 * rings in even seconds and is confirmed in odd ones. */
std::string document(int lamp, int s)
{
	const std::string id = std::to_string(lamp) + "-" + std::to_string(s / 2);
	return "<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:ietf:params:"
	       "xml:ns:dialog-info\" version=\"" + std::to_string(s) +
	       "\" state=\"full\" entity=\"sip:" + std::to_string(300 + lamp) +
	       "@pbx.example\">\n  <dialog id=\"d" + id + "\" call-id=\"c" + id +
	       "\" direction=\"recipient\">\n    <state>" +
	       (s % 2 ? "confirmed" : "early") +
	       "</state>\n    <remote><identity display=\"Caller " + id +
	       "\">sip:caller@pbx.example</identity></remote>\n  </dialog>\n"
	       "</dialog-info>\n";
}

/* What the module does per NOTIFY after the SIP stack: the scan, then
 * the event object and its JSON text. */
size_t handle(struct dialog_table *t, const std::string &body, int lamp)
{
	struct pl p = {body.data(), body.size()};
	(void)dialoginfo_apply(t, &p);
	struct odict *ev;
	if (odict_alloc(&ev, 8))
		return 0;
	(void)odict_add_str(ev, "ev", "dialog.state");
	(void)odict_add_str(ev, "account", "l1");
	(void)odict_add_str(ev, "target", std::to_string(300 + lamp).c_str());
	(void)odict_add_bool(ev, "supported", true);
	(void)dialog_table_encode(ev, "calls", t, nullptr);
	char *json = nullptr;
	(void)re_sdprintf(&json, "%H", json_encode_odict, ev);
	const size_t n = json ? strlen(json) : 0;
	mem_deref(json);
	mem_deref(ev);
	return n;
}

void BM_LampNotifies(benchmark::State &state)
{
	std::vector<std::string> docs;
	for (int s = 0; s < SECONDS; s++)
		for (int l = 0; l < LAMPS; l++)
			docs.push_back(document(l, s));
	std::vector<struct dialog_table> tables(LAMPS);

	size_t heap_before = 0, heap_after = 0, bytes = 0;
	for (auto _ : state) {
		for (auto &t : tables)
			t = {};
		heap_before = mallinfo2().uordblks;
		for (size_t i = 0; i < docs.size(); i++)
			bytes += handle(&tables[i % LAMPS], docs[i],
					(int)(i % LAMPS));
		heap_after = mallinfo2().uordblks;
	}
	benchmark::DoNotOptimize(bytes);
	state.SetItemsProcessed(state.iterations() * (int64_t)docs.size());
	state.counters["ns_per_notify"] = benchmark::Counter(
		(double)state.iterations() * (double)docs.size(),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["heap_before"] = (double)heap_before;
	state.counters["heap_after"] = (double)heap_after;
}

BENCHMARK(BM_LampNotifies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
