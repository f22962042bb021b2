// Line keys: the core thread's work for one rebuild of the key layout
// (after a burst of contact, lamp or line changes) over a large address
// book: 5,000 contacts of two phones each and 1,000 overlay entries (the
// user's, a profile's and this computer's scopes, on whole contacts and
// on phones: 400 phones watched here, of which the 128 of the first
// positions get keys). The contacts store is filled directly, no core
// running.
//
// DefaultLayout: the default layout (the watched phones' busy-lamp keys,
// which fill the layout's 128 keys) and its JSON text, as "keys.state"
// sends it.
// PlacedLayout: 128 placements of busy-lamp keys of contacts among 1,024
// placements, the others of other computers, and the JSON text.
#include "../bench_smoke.h"
#include "calls/keylayout.h"
#include "services/contacts/contacts_int.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

constexpr int CONTACTS = 5000;
constexpr int OVERLAYS = 1000;
constexpr int PLACEMENTS = 1024;
constexpr int KEYS = 128;

struct odict *decode(const std::string &text)
{
	struct odict *o = nullptr;
	return json_decode_strict(&o, 8, text.data(), text.size(), 16)
		? nullptr : o;
}

std::string id_of(int i)
{
	return "c" + std::to_string(i);
}

/* Contact i: a name, a work phone with an extension and a mobile. */
std::string contact_json(int i)
{
	const std::string n = std::to_string(i);
	return "{\"id\":\"" + id_of(i) + "\",\"book\":\"personal\",\"seq\":1,"
	       "\"first_name\":\"Person\",\"last_name\":\"" + n + "\","
	       "\"display_name\":null,\"company\":\"Acme\",\"phones\":["
	       "{\"id\":\"p_w" + n + "\",\"type\":\"work\",\"number\":\"+1514" +
	       std::to_string(5000000 + i) + "\",\"ext\":\"" +
	       std::to_string(1000 + i) + "\",\"label\":\"\"},"
	       "{\"id\":\"p_m" + n + "\",\"type\":\"mobile\",\"number\":\"+1438" +
	       std::to_string(5000000 + i) + "\",\"ext\":\"\",\"label\":\"\"}],"
	       "\"primary_phone\":\"p_w" + n + "\",\"favorite\":false}";
}

/* Overlay i: of every fifth contact. Three in five watch a phone or a
 * whole contact (two with a position), one turns off on this computer
 * (the device scope of a core not enrolled, "device:") the watch of the
 * first of those three, one is a profile's without a watch. */
std::string overlay_json(int i)
{
	const std::string cid = id_of(i * 5), n = std::to_string(i * 5);
	const std::string sd = std::to_string(OVERLAYS - i);
	switch (i % 5) {
	case 0:
		return "{\"scope\":\"user\",\"contact_id\":\"" + cid +
		       "\",\"phone_id\":\"p_w" + n + "\",\"attrs\":{\"bw\":1,"
		       "\"sd\":" + sd + "},\"seq\":" + std::to_string(i + 1) + "}";
	case 1:
		return "{\"scope\":\"profile:sales\",\"contact_id\":\"" + cid +
		       "\",\"attrs\":{\"bw\":1,\"sd\":" + sd + "},\"seq\":" +
		       std::to_string(i + 1) + "}";
	case 2:
		return "{\"scope\":\"user\",\"contact_id\":\"" + cid +
		       "\",\"phone_id\":\"p_m" + n + "\",\"attrs\":{\"bw\":1},"
		       "\"seq\":" + std::to_string(i + 1) + "}";
	case 3:
		return "{\"scope\":\"device:\",\"contact_id\":\"" + id_of(i * 5 - 15) +
		       "\",\"attrs\":{\"bw\":0},\"seq\":" + std::to_string(i + 1) + "}";
	default:
		return "{\"scope\":\"profile:sales\",\"contact_id\":\"" + cid +
		       "\",\"attrs\":{\"xx\":1},\"seq\":" + std::to_string(i + 1) + "}";
	}
}

void fill(void)
{
	for (int i = 0; i < CONTACTS; i++)
		contacts_put(decode(contact_json(i)));
	for (int i = 0; i < OVERLAYS; i++) {
		struct odict *ov = decode(overlay_json(i));
		contacts_overlay_apply(ov);
		mem_deref(ov);
	}
	contacts_st.capabilities = decode("{\"profile\":\"sales\"}");
}

/* PLACEMENTS placements: every eighth of this computer ("dev1"), a
 * busy-lamp key of a contact's work phone; the others of other ones. */
struct odict *placements(void)
{
	std::string list;
	for (int i = 0; i < PLACEMENTS; i++) {
		const bool mine = i % 8 == 0;
		list += (i ? "," : "") + std::string("{\"device\":\"") +
			(mine ? "dev1" : "dev" + std::to_string(2 + i)) +
			"\",\"slot\":" + std::to_string(mine ? i / 8 + 1 : i) +
			",\"mode\":\"blf\",\"contact_id\":\"" + id_of(i * 4) +
			"\",\"phone_id\":\"p_w" + std::to_string(i * 4) + "\"}";
	}
	struct odict *wrapped = decode("{\"p\":[" + list + "]}");
	struct odict *arr = wrapped
		? (struct odict *)mem_ref((void *)odict_get_arr(wrapped, "p"))
		: nullptr;
	mem_deref(wrapped);
	return arr;
}

/* One rebuild: the layout and its text; the number of keys. */
size_t rebuild(const struct odict *placed)
{
	struct keys_build b = {nullptr, nullptr, "l1", 0};
	if (odict_alloc(&b.keys, 64) || odict_alloc(&b.targets, 32)) {
		mem_deref(b.keys);
		return 0;
	}
	if (!keys_build_placed(&b, placed, "dev1", "ep-1"))
		keys_build_default(&b);
	char *json = nullptr;
	(void)re_sdprintf(&json, "%H", json_encode_strict, b.keys);
	benchmark::DoNotOptimize(json);
	mem_deref(json);
	mem_deref(b.keys);
	mem_deref(b.targets);
	return b.n;
}

void run(benchmark::State &state, const struct odict *placed, size_t want)
{
	fill();
	for (auto _ : state) {
		if (rebuild(placed) != want) {
			state.SkipWithError("not the keys expected");
			break;
		}
	}
	state.counters["keys"] = (double)want;
	contacts_drop_all();
}

void BM_KeysDefaultLayout(benchmark::State &state)
{
	run(state, nullptr, KEYS);
}
BENCHMARK(BM_KeysDefaultLayout)->Unit(benchmark::kMillisecond);

void BM_KeysPlacedLayout(benchmark::State &state)
{
	struct odict *p = placements();
	run(state, p, KEYS);
	mem_deref(p);
}
BENCHMARK(BM_KeysPlacedLayout)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
