// The spam list: the numbers the user marked as spam on this computer
// ("mine") and those the service confirms ("confirmed"), kept in
// "spam.json", fetched from the service at start and every 6 hours, and
// asked by the calls through spam_of.
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/client.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/prov/prov.h"
#include "services/spam/spam_int.h"
#include "store.h"

#include <cstring>

namespace {

const char state_file[] = "spam.json";

// Delays of the one sync timer: after start, on request, after a failed try, and after a list was
// received.
enum {
	FIRST_SYNC_MS = 5000,
	SOON_MS = 1000,
	RETRY_MS = 60000,
	PERIOD_MS = 21600000,
};

struct spam_confirmed {
	char number[SPAM_KEY_MAX + 1];
	std::string label;
};

struct {
	std::vector<struct spam_mine> mine;
	std::vector<struct spam_confirmed> confirmed;
	// Revision of the list held in confirmed; it is saved with the lists, so an unchanged list is
	// recognised after a restart too.
	char revision[SPAM_KEY_MAX + 1];
	struct tmr tmr;
	struct svc_client client;
	bool configured;       /* a configuration came since the last forget */
	// Raised by forget and spam_close. A request carries the value it started with, and its reply
	// is ignored once the two differ.
	unsigned generation;
} spam;

void sync_start(void *arg);

void sync_in(uint64_t ms)
{
	svc_tmr_start(&spam.tmr, "spam.sync", ms, sync_start, nullptr);
}

int mine_object(struct odict **out, const struct spam_mine &m)
{
	int err = odict_alloc(out, 4);
	if (!err)
		err = odict_add_str(*out, "number", m.number);
	if (!err)
		err = odict_add_int(*out, "at", m.at);
	if (!err && m.ref[0])
		err = odict_add_str(*out, "ref", m.ref);
	return err;
}

int confirmed_object(struct odict **out, const struct spam_confirmed &c)
{
	int err = odict_alloc(out, 2);
	if (!err)
		err = odict_add_str(*out, "number", c.number);
	if (!err && !c.label.empty())
		err = odict_add_str(*out, "label", c.label.c_str());
	return err;
}

/* An array of the objects of a list. */
template <typename T>
int list_array(struct odict **out, const std::vector<T> &list,
	       int (*obj)(struct odict **, const T &))
{
	int err = odict_alloc(out, 8);
	char key[16];
	// Entries are keyed by their index as text, "0", "1" and so on; the first error ends the loop.
	for (size_t i = 0; !err && i < list.size(); i++) {
		struct odict *o = nullptr;
		err = obj(&o, list[i]);
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		if (!err)
			err = odict_entry_add(*out, key, ODICT_OBJECT, o);
		// The array holds its own reference to o, so this one is dropped whether the add worked or
		// not.
		mem_deref(o);
	}
	return err;
}

/* {"mine": [...], "confirmed": [...]}, with "revision" when asked. */
int lists_object(struct odict **out, bool with_revision)
{
	struct odict *mine = nullptr, *confirmed = nullptr;
	int err = odict_alloc(out, 4);
	if (!err)
		err = list_array(&mine, spam.mine, mine_object);
	if (!err)
		err = list_array(&confirmed, spam.confirmed, confirmed_object);
	if (!err)
		err = odict_add_arr(*out, "mine", mine);
	if (!err)
		err = odict_add_arr(*out, "confirmed", confirmed);
	if (!err && with_revision)
		err = odict_add_str(*out, "revision", spam.revision);
	mem_deref(mine);
	mem_deref(confirmed);
	// On failure the caller gets null and no half-filled object, so spam_changed can release doc
	// either way.
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

/* A confirmed entry of a service or state object; false when its key is
 * too short. */
bool confirmed_from(struct spam_confirmed *c, const struct odict *o)
{
	if (!spam_key(c->number, odict_get_str(o, "number"), false))
		return false;
	const char *label = odict_get_str(o, "label");
	c->label = label ? label : "";
	return true;
}

void emit_changed(void)
{
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "spam.changed"))
		core_event_send(ev);
}

// Appends to the lists without clearing them, so they must be empty beforehand. A missing list is
// skipped, as is an entry that is no object or has too short a number.
void load(void)
{
	struct odict *doc = nullptr;
	if (store_read(state_file, &doc))
		return;
	const struct odict *mine = odict_get_arr(doc, "mine");
	const struct odict *confirmed = odict_get_arr(doc, "confirmed");
	for (struct le *le = mine ? list_head(&mine->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const struct odict *o = odict_entry_container(e);
		struct spam_mine m = {};
		// The key is built again from the stored text, so it has the same form as the one spam_of
		// compares with strcmp.
		if (!spam_key(m.number, odict_get_str(o, "number"), false))
			continue;
		(void)odict_get_i64(o, "at", &m.at);
		const char *ref = odict_get_str(o, "ref");
		str_ncpy(m.ref, ref ? ref : "", sizeof(m.ref));
		spam.mine.push_back(m);
	}
	for (struct le *le = confirmed ? list_head(&confirmed->lst) : nullptr;
	     le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		struct spam_confirmed c;
		if (confirmed_from(&c, odict_entry_container(e)))
			spam.confirmed.push_back(std::move(c));
	}
	const char *rev = odict_get_str(doc, "revision");
	str_ncpy(spam.revision, rev ? rev : "", sizeof(spam.revision));
	mem_deref(doc);
}

/* Why a reply of the service's list can't be taken, or null when it can:
 * every member must have its type, or nothing of it is used. */
const char *list_fault(int err, uint16_t status, const struct odict *json)
{
	if (err)
		return err == EFBIG ? "too_large" : "unreachable";
	if (status != 200)
		return "status";
	if (!json)
		return "not_json";
	const struct odict_entry *rev = odict_lookup(json, "revision");
	// A longer revision would be cut when stored in spam.revision and then never equal the
	// service's again, so each sync would take the list as new.
	if (rev && (odict_entry_type(rev) != ODICT_STRING ||
		    strlen(odict_entry_str(rev)) > SPAM_KEY_MAX))
		return "bad_revision";
	const struct odict *numbers = odict_get_arr(json, "numbers");
	if (!numbers)
		return "no_numbers";
	for (struct le *le = list_head(&numbers->lst); le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			return "bad_entry";
		const struct odict *o = odict_entry_container(e);
		const struct odict_entry *label = odict_lookup(o, "label");
		// Only a missing or mistyped number refuses the whole list. One that is a string but too
		// short passes here and is left out by take_list.
		if (!odict_get_str(o, "number") ||
		    (label && odict_entry_type(label) != ODICT_STRING &&
		     odict_entry_type(label) != ODICT_NULL))
			return "bad_entry";
	}
	return nullptr;
}

// Needs a reply that list_fault has passed: numbers is used without a null check.
void take_list(const struct odict *json)
{
	const char *rev = odict_get_str(json, "revision");
	if (!rev)
		rev = "";
	// With the revision already held, the lists, the state file and the listeners are left alone.
	if (!strcmp(rev, spam.revision))
		return;
	const struct odict *numbers = odict_get_arr(json, "numbers");
	std::vector<struct spam_confirmed> list;
	for (struct le *le = list_head(&numbers->lst); le; le = le->next) {
		struct spam_confirmed c;
		if (confirmed_from(&c, odict_entry_container(
					   odict_entry_of(le))))
			list.push_back(std::move(c));
	}
	// The new list is built aside and swapped in whole. The revision is set before spam_changed,
	// which writes both to the file.
	spam.confirmed.swap(list);
	str_ncpy(spam.revision, rev, sizeof(spam.revision));
	spam_changed();
}

void list_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	// A late reply must return before it reaches sync_in, or it would arm the timer again after
	// forget or spam_close cancelled it.
	if (!spam.client.started ||
	    (unsigned)(uintptr_t)arg != spam.generation)
		return;
	const char *fault = list_fault(err, status, json);
	if (fault) {
		char why[NET_CAUSE_MAX];
		_warning("spam: list not taken: %s (%s, %u)\n", fault,
			 net_failure_cause(why, sizeof(why), err, status, fault),
			 status);
		sync_in(prov_retry_ms(RETRY_MS));
		return;
	}
	// The next period starts even when the revision turns out to be unchanged.
	sync_in(PERIOD_MS);
	take_list(json);
}

// Each sync arranges the next one: list_reply arms the timer when the reply comes, and a request
// that can't be started is tried again from here. The generation travels as the value of the
// pointer argument.
void sync_start(void *arg)
{
	if (prov_request("GET", "/v1/spam/numbers", nullptr, list_reply,
			 (void *)(uintptr_t)spam.generation))
		sync_in(RETRY_MS);
}

/* Forgets both lists and the file: the computer left its service. */
void forget(void)
{
	// Replies still under way, those to reports of marks included, no longer match and are
	// dropped.
	spam.generation++;
	spam.configured = false;
	tmr_cancel(&spam.tmr);
	// Noted before the lists are cleared, so that listeners hear of a change only if there was
	// something to forget.
	const bool had = !spam.mine.empty() || !spam.confirmed.empty();
	spam.mine.clear();
	spam.confirmed.clear();
	spam.revision[0] = '\0';
	(void)store_remove(state_file);
	// Not spam_changed, which would write the file just removed anew.
	if (had)
		emit_changed();
}

void on_config(const struct odict *cfg)
{
	// An empty configuration means the computer has left the service.
	if (!odict_count(cfg, false)) {
		forget();
		return;
	}
	// Only the first configuration after a forget asks for an early sync; later ones leave the
	// timer as it is.
	if (!spam.configured) {
		spam.configured = true;
		spam_sync_soon();
	}
}

int cmd_unmark(const struct odict *args, struct odict **data,
	       const char **error)
{
	char key[SPAM_KEY_MAX + 1];
	spam_key(key, odict_get_str(args, "number"), false);
	// Too short a number gives an empty key, so the loop is not entered and the answer is
	// "not_found".
	for (auto it = spam.mine.begin(); key[0] && it != spam.mine.end();
	     ++it) {
		if (!strcmp(it->number, key)) {
			// Erasing makes the iterator invalid, so the loop is left at once. The service is not
			// told.
			spam.mine.erase(it);
			spam_changed();
			return 0;
		}
	}
	*error = "not_found";
	return ENOENT;
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	return lists_object(data, false);
}

// Succeeds at once, before anything is fetched; a new list shows later as "spam.changed".
int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	spam_sync_soon();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"spam.mark", spam_mark_cmd},
	{"spam.unmark", cmd_unmark},
	{"spam.list", cmd_list},
	{"spam.sync", cmd_sync},
};

} // namespace

// This is the live list, not a copy: whoever changes it calls spam_changed afterwards, as remark
// does.
std::vector<struct spam_mine> &spam_mine_list(void)
{
	return spam.mine;
}

unsigned spam_generation(void)
{
	return spam.generation;
}

void spam_changed(void)
{
	struct odict *doc = nullptr;
	// A failed write is not reported. The event goes out regardless, since the lists in memory
	// have changed.
	if (!lists_object(&doc, true))
		(void)store_write(state_file, doc);
	mem_deref(doc);
	emit_changed();
}

int spam_init(void)
{
	// The lists are filled before the client starts, and the timer is initialised before anything
	// can arm it.
	load();
	tmr_init(&spam.tmr);
	svc_client_start(&spam.client, cmd_table, ARRAY_SIZE(cmd_table),
			 on_config, forget);
	sync_in(FIRST_SYNC_MS);
	return 0;
}

// Unlike forget, this leaves the state file in place, so the next spam_init finds the lists again.
void spam_close(void)
{
	if (!svc_client_stop(&spam.client))
		return;
	spam.generation++;
	tmr_cancel(&spam.tmr);
	spam.mine.clear();
	// clear alone keeps the vector's memory; this asks for it to be released too.
	spam.mine.shrink_to_fit();
	spam.confirmed.clear();
	spam.confirmed.shrink_to_fit();
	spam.revision[0] = '\0';
	spam.configured = false;
}

void spam_sync_soon(void)
{
	if (spam.client.started)
		sync_in(SOON_MS);
}

// The user's own mark wins over the service's. The peer goes through the same key rule as the
// stored numbers: "sip:2025550123" has exactly ten digits and is looked up as "12025550123".
const char *spam_of(const char *peer)
{
	char key[SPAM_KEY_MAX + 1];
	if (!spam.client.started || !spam_key(key, peer, true))
		return nullptr;
	for (const struct spam_mine &m : spam.mine)
		if (!strcmp(m.number, key))
			return "mine";
	for (const struct spam_confirmed &c : spam.confirmed)
		if (!strcmp(c.number, key))
			return "confirmed";
	return nullptr;
}
