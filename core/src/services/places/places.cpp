// Places: where a telephone number is from. The service's index of number
// prefixes is kept in "places/index.json"; the bucket of each prefix is
// fetched when a look-up first needs it, kept in "places/<key>.json" and
// cached in memory. A bucket that arrives is told to the interface and to
// the calls whose peer now has a place.
#include "call.h"
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/client.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/places/places_int.h"
#include "services/prov/prov.h"
#include "store.h"
#include "ua.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

const char index_file[] = "places/index.json";

enum {
	FIRST_SYNC_MS = 3000,
	SOON_MS = 1000,
	RETRY_MS = 300000,
	PERIOD_MS = 86400000,
	CACHE_MAX = 48,
	// Keys are cut to this length to name a bucket, so longer keys with the same first seven
	// digits share one: 16045550 and 16045551 both use 1604555.
	BUCKET_NAME_LEN = 7,
	LOOKUP_DIGITS = 15,
	LABEL_MAX = 255,
};

// Holds one reference to the index and one to each cached bucket. The two sets hold bucket names,
// not keys.
struct {
	struct odict *index;
	std::map<std::string, struct odict *> cache;
	std::set<std::string> pending;   /* bucket requests under way */
	std::set<std::string> blocked;   /* answered without a bucket */
	struct tmr tmr;
	struct svc_client client;
	bool configured;
	// Raised by forget() and places_close(), so that a reply to an earlier request is recognised
	// and ignored.
	unsigned generation;
} places_st;

/* Rides with a bucket request. */
struct bucket_req {
	char name[BUCKET_NAME_LEN + 1];
	unsigned generation;
};

void sync_start(void *arg);

void sync_in(uint64_t ms)
{
	svc_tmr_start(&places_st.tmr, "places.sync", ms, sync_start, nullptr);
}

// A document without a version counts as version "", so two such documents compare as the same
// version.
const char *version_of(const struct odict *doc)
{
	const char *v = doc ? odict_get_str(doc, "version") : nullptr;
	return v ? v : "";
}

std::string bucket_file(const std::string &name)
{
	return "places/" + name + ".json";
}

void cache_clear(void)
{
	for (auto &e : places_st.cache)
		mem_deref(e.second);
	places_st.cache.clear();
}

void cache_add(const std::string &name, const struct odict *bucket)
{
	// A full cache is emptied whole, even when name is already in it, so a bucket borrowed from
	// bucket_get() must not be used after a later cache_add().
	if (places_st.cache.size() >= CACHE_MAX)
		cache_clear();
	auto it = places_st.cache.find(name);
	if (it != places_st.cache.end())
		mem_deref(it->second);
	places_st.cache[name] = (struct odict *)mem_ref((void *)bucket);
}

/* Removes the stored buckets of the index's keys. */
void remove_buckets(const struct odict *index)
{
	const struct odict *keys = index ? odict_get_arr(index, "keys")
					 : nullptr;
	for (struct le *le = keys ? list_head(&keys->lst) : nullptr; le;
	     le = le->next) {
		const char *key = odict_entry_str(odict_entry_of(le));
		if (key)
			(void)store_remove(bucket_file(
				std::string(key).substr(0, BUCKET_NAME_LEN))
				.c_str());
	}
}

// An empty key stands for the whole index, a bucket name for that bucket alone.
void emit_changed(const char *key)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "places.changed"))
		return;
	(void)odict_add_str(ev, "key", key);
	core_event_send(ev);
}

void bucket_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg);

/* The bucket named name: 0 and a borrowed bucket, EAGAIN while it is
 * being fetched (or was refused), ENOENT when it can't be had. */
int bucket_get(const std::string &name, const struct odict **out)
{
	auto it = places_st.cache.find(name);
	if (it != places_st.cache.end()) {
		*out = it->second;
		return 0;
	}
	// A blocked name stays so until drop_all(), which keeps a missing or faulty bucket from being
	// requested at every look-up.
	if (places_st.pending.count(name) || places_st.blocked.count(name))
		return EAGAIN;
	struct odict *stored = nullptr;
	// A stored bucket counts only when its version is that of the index held; otherwise it is
	// fetched, and a good reply overwrites the file.
	if (!store_read(bucket_file(name).c_str(), &stored) &&
	    !places_bucket_fault(stored) &&
	    !strcmp(version_of(stored), version_of(places_st.index))) {
		cache_add(name, stored);
		mem_deref(stored);
		*out = places_st.cache[name];
		return 0;
	}
	mem_deref(stored);
	struct bucket_req *r = (struct bucket_req *)mem_zalloc(sizeof(*r),
								   nullptr);
	if (!r)
		return ENOENT;
	str_ncpy(r->name, name.c_str(), sizeof(r->name));
	r->generation = places_st.generation;
	const std::string path = "/v1/places/" + name;
	const int err = prov_request_owned("GET", path.c_str(), nullptr,
					   bucket_reply, r);
	mem_deref(r);
	if (err)
		return ENOENT;
	places_st.pending.insert(name);
	return EAGAIN;
}

/* The longest key of the index that begins number, "" when none. */
std::string key_of(const char *number)
{
	const struct odict *keys = odict_get_arr(places_st.index, "keys");
	std::string best;
	for (struct le *le = list_head(&keys->lst); le; le = le->next) {
		const char *key = odict_entry_str(odict_entry_of(le));
		const size_t n = key ? strlen(key) : 0;
		// Keys may come in any order: with "1" and "1604" in the index, 16045550123 gives "1604".
		if (n > best.size() && !strncmp(number, key, n))
			best = key;
	}
	return best;
}

/* Element n of an array, or null. */
const struct odict_entry *element(const struct odict *arr, int64_t n)
{
	struct le *le = list_head(&arr->lst);
	for (int64_t i = 0; le && i < n; i++)
		le = le->next;
	return n >= 0 ? odict_entry_of(le) : nullptr;
}

/* The place entry of the longest prefix of number in the bucket. */
const struct odict *place_of(const struct odict *bucket, const char *number)
{
	const struct odict *prefixes = odict_get_obj(bucket, "prefixes");
	const struct odict *places = odict_get_arr(bucket, "places");
	char prefix[LOOKUP_DIGITS + 1];
	size_t n = strlen(number);
	if (n > LOOKUP_DIGITS)
		n = LOOKUP_DIGITS;
	// Drops one digit from the end per round. With the prefixes 1604 and 1604555, 16045550123 is
	// tried at 11, 10, 9 and 8 digits and matches at 7.
	for (; n; n--) {
		memcpy(prefix, number, n);
		prefix[n] = '\0';
		const struct odict_entry *e = odict_lookup(prefixes, prefix);
		if (!e)
			continue;
		if (odict_entry_type(e) != ODICT_INT)
			return nullptr;
		// The value of a prefix is a position in "places", so several prefixes can share one
		// place.
		const struct odict_entry *p = element(places, e->u.integer);
		return p && odict_entry_type(p) == ODICT_ARRAY
			? odict_entry_container(p) : nullptr;
	}
	return nullptr;
}

// Element 0 of a place is its name, element 1 its country code. "Paris" with "FR" and the country
// name "France" gives "Paris, France"; "Toronto" with "CA" gives "Toronto"; an empty name with
// "US" gives the country's name, if the index has one.
int make_result(struct odict **out, const struct odict *place)
{
	const char *name = places_text(element(place, 0));
	const struct odict_entry *cc = element(place, 1);
	const char *country = cc ? odict_entry_str(cc) : nullptr;
	if (!name)
		name = "";
	if (!country)
		country = "";
	const struct odict *countries = odict_get_obj(places_st.index, "countries");
	const char *country_name = country[0] && countries
		? places_text(odict_lookup(countries, country)) : nullptr;
	char label[LABEL_MAX + 1] = "";
	const bool home = !str_casecmp(country, "CA") ||
			  !str_casecmp(country, "US");
	if (!country[0] || home || !str_isset(country_name))
		str_ncpy(label, name[0] ? name : country_name ? country_name
							      : "",
			 sizeof(label));
	else if (name[0])
		(void)re_snprintf(label, sizeof(label), "%s, %s", name,
				  country_name);
	else
		str_ncpy(label, country_name, sizeof(label));
	// A country code alone, without a name in the index, is no result.
	if (!label[0])
		return ENOENT;
	int err = odict_alloc(out, 4);
	if (!err)
		err = odict_add_str(*out, "label", label);
	if (!err)
		err = odict_add_str(*out, "country", country);
	if (!err)
		err = odict_add_str(*out, "place", name);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

// A call whose bucket is still missing is passed over, though its look-up may start a fetch.
// Nothing records who was told, so a call placed earlier is told again.
void tell_call(struct call *call, void *arg)
{
	struct odict *place = nullptr;
	if (places_find(call_peeruri(call), &place))
		return;
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "call.place")) {
		(void)odict_add_str(ev, "call", call_id(call));
		static const char *const keys[] = {"label", "country", "place"};
		for (const char *k : keys)
			(void)odict_copy_entry(ev, k, odict_lookup(place, k));
		core_event_send(ev);
	}
	mem_deref(place);
}

void bucket_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	const struct bucket_req *r = (const struct bucket_req *)arg;
	// Comes before pending is touched: after forget() the same name may have been requested anew,
	// and erasing it here would let a second request out beside that one.
	if (!places_st.client.started || r->generation != places_st.generation)
		return;
	const std::string name = r->name;
	places_st.pending.erase(name);
	// Not blocked, unlike a 404 or a faulty bucket, so the next look-up asks again.
	if (err || (status != 200 && status != 404)) {
		char why[NET_CAUSE_MAX];
		_warning("places: bucket %s not fetched (%s, %u)\n", r->name,
			 net_failure_cause(why, sizeof(why), err, status, nullptr),
			 status);
		return;
	}
	const char *fault = status == 404 ? "not_found"
					  : places_bucket_fault(json);
	if (fault) {
		_warning("places: bucket %s not taken: %s\n", r->name, fault);
		places_st.blocked.insert(name);
		return;
	}
	(void)store_write(bucket_file(name).c_str(), json);
	// Cached before the two notices below, so that look-ups made in answer to them find the
	// bucket.
	cache_add(name, json);
	emit_changed(r->name);
	uag_filter_calls(tell_call, nullptr, nullptr);
}

/* Drops the index and every bucket; with files, their files too. */
void drop_all(bool files)
{
	// The files go first, since their names come from the keys of the index released below.
	if (files) {
		remove_buckets(places_st.index);
		(void)store_remove(index_file);
	}
	places_st.index = (struct odict *)mem_deref(places_st.index);
	cache_clear();
	places_st.pending.clear();
	places_st.blocked.clear();
}

void index_reply(int err, uint16_t status, const struct odict *json,
		 const char *etag, void *arg)
{
	if (!places_st.client.started || (unsigned)(uintptr_t)arg != places_st.generation)
		return;
	const char *fault = err ? (err == EFBIG ? "too_large" : "unreachable")
		: status != 200 ? "status" : places_index_fault(json);
	if (fault) {
		char why[NET_CAUSE_MAX];
		_warning("places: index not taken: %s (%s, %u)\n", fault,
			 net_failure_cause(why, sizeof(why), err, status, fault),
			 status);
		sync_in(prov_retry_ms(RETRY_MS));
		return;
	}
	// Set before the version test, so that an unchanged index is still asked for again a day
	// later.
	sync_in(PERIOD_MS);
	if (places_st.index && !strcmp(version_of(json), version_of(places_st.index)))
		return;
	const struct odict *keys = odict_get_arr(json, "keys");
	_info("places: version %s (%zu keys)\n", version_of(json),
	      (size_t)odict_count(keys, false));
	// Must run while the old index is still held, as its keys tell which bucket files to remove.
	drop_all(true);
	if (store_write(index_file, json))
		return;
	places_st.index = (struct odict *)mem_ref((void *)json);
	emit_changed("");
}

void sync_start(void *arg)
{
	// A request under way leaves the next timer to index_reply(); one that can't start has no
	// reply to wait for, so the retry is set here.
	if (prov_request("GET", "/v1/places", nullptr, index_reply,
			 (void *)(uintptr_t)places_st.generation))
		sync_in(RETRY_MS);
}

void forget(void)
{
	places_st.generation++;
	places_st.configured = false;
	tmr_cancel(&places_st.tmr);
	// Read before drop_all() clears the index; without one there is no change to tell.
	const bool had = places_st.index != nullptr;
	drop_all(true);
	if (had)
		emit_changed("");
}

void on_config(const struct odict *cfg)
{
	if (!odict_count(cfg, false)) {
		forget();
		return;
	}
	// Only the first configuration after a start or a forget() asks for the index early; later
	// ones change nothing here.
	if (!places_st.configured) {
		places_st.configured = true;
		places_sync_soon();
	}
}

int cmd_lookup(const struct odict *args, struct odict **data,
	       const char **error)
{
	const struct odict *numbers = odict_get_arr(args, "numbers");
	if (!numbers) {
		*error = "invalid";
		return EINVAL;
	}
	struct odict *places = nullptr;
	int64_t pending = 0;
	int err = odict_alloc(&places, 16);
	for (struct le *le = list_head(&numbers->lst); !err && le;
	     le = le->next) {
		const char *number = odict_entry_str(odict_entry_of(le));
		// A number that already has its place is not looked up twice. Results are keyed by the
		// text as given, so 6045550123 and +16045550123 make two entries.
		if (!number || odict_lookup(places, number))
			continue;
		struct odict *place = nullptr;
		const int found = places_find(number, &place);
		// EAGAIN counts as pending, since a later look-up may succeed; other numbers without a
		// place are left out silently.
		if (!found)
			err = odict_add_obj(places, number, place);
		else if (found == EAGAIN)
			pending++;
		mem_deref(place);
	}
	if (!err)
		err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_obj(*data, "places", places);
	if (!err)
		err = odict_add_int(*data, "pending", pending);
	mem_deref(places);
	return err;
}

int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	places_sync_soon();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"places.lookup", cmd_lookup},
	{"places.sync", cmd_sync},
};

} // namespace

int places_init(void)
{
	struct odict *index = nullptr;
	if (!store_read(index_file, &index) && !places_index_fault(index))
		places_st.index = (struct odict *)mem_ref(index);
	mem_deref(index);
	tmr_init(&places_st.tmr);
	svc_client_start(&places_st.client, cmd_table, ARRAY_SIZE(cmd_table),
			 on_config, forget);
	sync_in(FIRST_SYNC_MS);
	return 0;
}

void places_close(void)
{
	if (!svc_client_stop(&places_st.client))
		return;
	places_st.generation++;
	places_st.configured = false;
	tmr_cancel(&places_st.tmr);
	// The files stay, so that the next start can use them before the service answers.
	drop_all(false);
}

void places_sync_soon(void)
{
	if (places_st.client.started)
		sync_in(SOON_MS);
}

// EAGAIN means that the bucket is awaited or blocked, ENOENT that there is no result to give now.
// The index is tested here because key_of() relies on it.
int places_find(const char *peer, struct odict **place)
{
	char number[PLACES_DIGITS_MAX + 1];
	if (!place || !places_st.client.started || !places_st.index || !peer ||
	    places_normalise(number, peer))
		return ENOENT;
	const std::string key = key_of(number);
	if (key.empty())
		return ENOENT;
	const struct odict *bucket = nullptr;
	const int err = bucket_get(key.substr(0, BUCKET_NAME_LEN), &bucket);
	if (err)
		return err;
	const struct odict *entry = place_of(bucket, number);
	return entry ? make_result(place, entry) : ENOENT;
}
