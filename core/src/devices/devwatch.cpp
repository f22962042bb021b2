// The device watch: polls the system mixer from a timer on the core thread
// and reports devices plugged in and out, and changes of the microphone in
// use and of its system mute. A change counts only when two queries in a
// row differ from the list last accepted, so a device that flickers in and
// out between two queries is never reported. The devices present at start
// are not news; when no sound server answers at start, the start is an
// empty list, so the devices of a server that starts later are reported
// as plugged in. Each device's last sighting and the user's decision about
// it ("use" or "ignore") are kept in "audio-devices.json".
#include "devices/audiodev.h"
#include "devices/devgroups.h"
#include "devices/mixer.h"

#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "store.h"

#include <ctime>

namespace {

constexpr uint32_t TICK_MS = 300;
constexpr unsigned TICKS_PER_POLL = 4;
constexpr const char *KNOWN_FILE = "audio-devices.json";
constexpr uint32_t KNOWN_HASH = 32;

struct reported_mic {
	std::string name;
	std::string description;
	bool muted = false;
	bool reported = false;
};

struct watch {
	struct tmr tmr;
	std::vector<dev_group> groups;
	bool pending = false;
	bool initialized = false;
	bool recheck = false;
	unsigned ticks = 0;
	std::string default_input;
	reported_mic mic;
	struct odict *known = nullptr;   /* the state file */
};

watch *w;
struct svi_cmd_reg cmd_reg;

void known_save(void)
{
	if (str_isset(core_data_dir()))
		(void)store_write(KNOWN_FILE, w->known);
}

const char *known_str(const char *key, const char *member)
{
	const struct odict *e = odict_get_obj(w->known, key);
	return e ? odict_get_str(e, member) : nullptr;
}

/* Stores an entry for key anew, at the end (most recent last). */
int known_store(const char *key, const char *description,
		const char *decision)
{
	struct odict *e = nullptr;
	int err = odict_alloc(&e, 4);
	err |= odict_add_str(e, "description", description);
	if (str_isset(decision))
		err |= odict_add_str(e, "decision", decision);
	err |= odict_add_int(e, "seen", (int64_t)time(nullptr));
	if (!err) {
		odict_entry_del(w->known, key);
		err = odict_add_obj(w->known, key, e);
	}
	mem_deref(e);
	return err;
}

int mic_object(struct odict **out)
{
	int err = odict_alloc(out, 4);
	err |= odict_add_str(*out, "name", w->mic.name.c_str());
	err |= odict_add_str(*out, "description", w->mic.description.c_str());
	err |= odict_add_bool(*out, "muted", w->mic.muted);
	return err;
}

void mic_follow(const struct mixer_info *info)
{
	const struct mixer_dev *mic = audiodev_mic(info);
	const std::string name = mic ? mic->name : "";
	const bool muted = mic && mic->muted;
	if (w->mic.reported && name == w->mic.name && muted == w->mic.muted)
		return;

	w->mic = {name, mic ? mic->description : "", muted, true};
	if (muted)
		_info("devwatch: the microphone %s is muted\n", name.c_str());
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "audio.mic"))
		return;
	int err = odict_add_str(ev, "name", w->mic.name.c_str());
	err |= odict_add_str(ev, "description", w->mic.description.c_str());
	err |= odict_add_bool(ev, "muted", muted);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void report(const dev_group &g, const char *action)
{
	_info("devwatch: %s %s (%s%s)\n", action, g.key.c_str(),
	      g.bus.empty() ? "?" : g.bus.c_str(),
	      g.headset ? ", headset" : "");

	const char *decision = known_str(g.key.c_str(), "decision");
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "audio.device"))
		return;
	int err = odict_add_str(ev, "action", action);
	err |= odict_add_str(ev, "device", g.key.c_str());
	err |= odict_add_str(ev, "description", g.description.empty()
			     ? g.key.c_str() : g.description.c_str());
	if (!g.bus.empty())
		err |= odict_add_str(ev, "bus", g.bus.c_str());
	err |= odict_add_bool(ev, "headset", g.headset);
	if (!g.input.empty())
		err |= odict_add_str(ev, "input", g.input.c_str());
	if (!g.output.empty())
		err |= odict_add_str(ev, "output", g.output.c_str());
	if (str_isset(decision))
		err |= odict_add_str(ev, "decision", decision);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* Reports what differs between the accepted list and the new one. */
void changes_report(const std::vector<dev_group> &now)
{
	for (const dev_group &g : w->groups) {
		bool gone = true;
		for (const dev_group &n : now)
			gone &= n.key != g.key;
		if (gone)
			report(g, "removed");
	}

	bool stored = false;
	for (const dev_group &g : now) {
		if (devgroups_find_same(w->groups, g))
			continue;
		report(g, "added");
		const char *decision = known_str(g.key.c_str(), "decision");
		const std::string keep = decision ? decision : "";
		(void)known_store(g.key.c_str(), g.description.empty()
				  ? g.key.c_str() : g.description.c_str(),
				  keep.c_str());
		stored = true;
	}
	if (stored)
		known_save();
	core_audio_tune();
}

void work(void)
{
	w->recheck = false;
	struct mixer_info *info = nullptr;
	const int err = mixer_query(&info);
	if (err == ENODEV && !w->initialized) {
		/* No sound server at start: nothing was there, so whatever
		 * it brings when it starts is plugged in. */
		_info("devwatch: no sound server\n");
		w->initialized = true;
	}
	if (err)
		return;

	const bool default_changed = info->default_source != w->default_input;
	w->default_input = info->default_source;
	mic_follow(info);
	std::vector<dev_group> now = devgroups_build(info);
	mem_deref(info);

	if (default_changed && w->initialized)
		core_audio_tune();

	if (!w->initialized) {
		w->initialized = true;
	}
	else if (!devgroups_equal(w->groups, now)) {
		if (!w->pending) {
			w->pending = true;
			return;
		}
		changes_report(now);
	}
	w->pending = false;
	w->groups = std::move(now);
}

void tick(void *arg)
{
	(void)arg;
	tmr_start(&w->tmr, TICK_MS, tick, nullptr);
	if (++w->ticks % TICKS_PER_POLL == 0)
		w->recheck = true;
	if (mixer_fake_path() || w->pending || w->recheck || !w->initialized)
		work();
}

int cmd_mic(const struct odict *args, struct odict **data,
	    const char **error)
{
	return mic_object(data);
}

int cmd_known(const struct odict *args, struct odict **data,
	      const char **error)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 8);
	for (struct le *le = list_head(&w->known->lst); le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *v = odict_entry_container(e);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const char *key = odict_entry_key(e);
		const char *desc = odict_get_str(v, "description");
		const char *decision = odict_get_str(v, "decision");
		int64_t seen = 0;
		(void)odict_get_i64(v, "seen", &seen);
		bool present = false;
		for (const dev_group &g : w->groups)
			present |= g.key == key;

		struct odict *d = nullptr;
		err = odict_alloc(&d, 8);
		err |= odict_add_str(d, "device", key);
		err |= odict_add_str(d, "description", desc ? desc : key);
		if (decision)
			err |= odict_add_str(d, "decision", decision);
		err |= odict_add_int(d, "seen", seen);
		err |= odict_add_bool(d, "present", present);
		if (!err)
			err = odict_array_append(arr, d);
		mem_deref(d);
	}
	if (!err)
		err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_arr(*data, "devices", arr);
	mem_deref(arr);
	return err;
}

int cmd_decide(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *device = odict_get_str(args, "device");
	const char *decision = odict_get_str(args, "decision");
	if (!str_isset(device) || !decision ||
	    (*decision && str_cmp(decision, "use") &&
	     str_cmp(decision, "ignore"))) {
		*error = "invalid";
		return EINVAL;
	}
	const char *stored = known_str(device, "description");
	const std::string description = stored ? stored : device;
	int err = known_store(device, description.c_str(), decision);
	if (!err)
		known_save();
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"audio.mic", cmd_mic},
	{"audio.known", cmd_known},
	{"audio.device_decide", cmd_decide},
};

} // namespace

void devwatch_recheck(void)
{
	if (w)
		w->recheck = true;
}

int devwatch_init(void)
{
	w = new (std::nothrow) watch;
	if (!w)
		return ENOMEM;
	if (!str_isset(core_data_dir()) || store_read(KNOWN_FILE, &w->known))
		w->known = nullptr;
	if (!w->known && odict_alloc(&w->known, KNOWN_HASH)) {
		delete w;
		w = nullptr;
		return ENOMEM;
	}
	tmr_init(&w->tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	tmr_start(&w->tmr, 0, tick, nullptr);
	return 0;
}

void devwatch_close(void)
{
	if (!w)
		return;
	svi_cmd_unregister(&cmd_reg);
	tmr_cancel(&w->tmr);
	mem_deref(w->known);
	delete w;
	w = nullptr;
}
