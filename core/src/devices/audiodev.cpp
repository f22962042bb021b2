// Audio devices: the drivers' device lists, and the choice of microphone
// ("source"), speaker ("player") and ringing device ("alert"). The choice
// lives in the engine's configuration, which every new call reads; a new
// source or player is also applied at once to the calls in progress. A
// choice of a device that is not there, or that a call can't open, changes
// nothing: the calls and the configuration keep the devices they had.
#include "devices/audiodev.h"
#include "devices/mixer.h"

#include "audio.h"
#include "auplay.h"
#include "ausrc.h"
#include "call.h"
#include "cmd.h"
#include "conf.h"
#include "core.h"
#include "corefeatures.h"
#include "log.h"
#include "mediadev.h"
#include "play.h"
#include "store.h"
#include "svua.h"
#include "ua.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t DRIVER_MAX = 15;
constexpr size_t NAME_MAX_LEN = 127;

struct svi_cmd_reg cmd_reg;

/* One of the three choices in the configuration. */
struct choice {
	const char *key;
	char *driver;
	size_t driver_size;
	char *name;
	size_t name_size;
};

void choices_of(struct config *cfg, struct choice out[3])
{
	struct config_audio *a = &cfg->audio;
	out[0] = {"source", a->src_mod, sizeof(a->src_mod), a->src_dev,
		  sizeof(a->src_dev)};
	out[1] = {"player", a->play_mod, sizeof(a->play_mod), a->play_dev,
		  sizeof(a->play_dev)};
	out[2] = {"alert", a->alert_mod, sizeof(a->alert_mod), a->alert_dev,
		  sizeof(a->alert_dev)};
}

bool has_line_break(const char *s)
{
	return s && strpbrk(s, "\r\n") != nullptr;
}

/* Whether o is a choice object: a name, and a driver when one is given. */
bool choice_valid(const struct odict *o)
{
	const char *name = odict_get_str(o, "name");
	const struct odict_entry *de = odict_lookup(o, "driver");
	const char *driver = odict_get_str(o, "driver");
	return name && (!de || driver) && !has_line_break(name) &&
	       !has_line_break(driver) && strlen(name) <= NAME_MAX_LEN &&
	       (!driver || strlen(driver) <= DRIVER_MAX);
}

/* Copies one choice object into the configuration; EINVAL when it is not
 * one. */
int choice_copy(const struct choice *c, const struct odict *o)
{
	if (!choice_valid(o))
		return EINVAL;
	const char *name = odict_get_str(o, "name");
	const char *driver = odict_get_str(o, "driver");
	if (driver)
		str_ncpy(c->driver, driver, c->driver_size);
	str_ncpy(c->name, name, c->name_size);
	return 0;
}

/* The audio driver that opens the mixer's devices. */
const char *mixer_driver(const struct mixer_info *mi)
{
	return mi->driver.empty() ? mi->label : mi->driver.c_str();
}

/* Whether the device of a choice is there to open. The system default (an
 * empty name, or "default") always is. The sound server's devices are
 * those of the mixer's lists, by the names the driver opens them by (its
 * listed name in any case, or the server's own); the names of another
 * driver (a file, a tone) are no device list, and neither are the
 * server's when no mixer answers: those are taken as given. */
bool device_present(const struct mixer_info *mi, const char *driver,
		    const char *name, bool is_source)
{
	if (!str_isset(name) || !str_casecmp(name, "default"))
		return true;
	if (!mi || str_casecmp(driver, mixer_driver(mi)))
		return true;
	for (const struct mixer_dev &d : mi->devices)
		if (d.is_source == is_source &&
		    (!str_casecmp(d.name.c_str(), name) || d.uid == name))
			return true;
	return false;
}

/* The mixer's answer, or NULL when no choice names a device or no mixer
 * answers. */
struct mixer_info *mixer_for(const struct odict *args,
			     const struct choice ch[3])
{
	bool named = false;
	for (int i = 0; i < 3; i++) {
		const struct odict *o = odict_get_obj(args, ch[i].key);
		named |= o && str_isset(odict_get_str(o, "name"));
	}
	struct mixer_info *mi = nullptr;
	if (named) {
		mixer_retry_now();
		if (mixer_query(&mi))
			mi = nullptr;
	}
	return mi;
}

/* The first given choice whose device is not there, or NULL; one that is
 * no choice at all is left to choice_copy. */
const char *choice_missing(const struct odict *args, const struct choice ch[3])
{
	struct mixer_info *mi = mixer_for(args, ch);
	const char *missing = nullptr;
	for (int i = 0; i < 3 && !missing; i++) {
		const struct odict *o = odict_get_obj(args, ch[i].key);
		if (!o || !choice_valid(o))
			continue;
		const char *name = odict_get_str(o, "name");
		const char *driver = odict_get_str(o, "driver");
		if (!device_present(mi, driver ? driver : ch[i].driver, name,
				    i == 0))
			missing = ch[i].key;
	}
	mem_deref(mi);
	return missing;
}

/* Calls h for every call that has audio and is not over. */
template <class F> void calls_with_audio(F h)
{
	for (struct le *ule = list_head(uag_list()); ule; ule = ule->next) {
		const struct ua *ua = (const struct ua *)ule->data;
		for (struct le *cle = list_head(ua_calls(ua)); cle;
		     cle = cle->next) {
			struct call *call = (struct call *)cle->data;
			struct audio *au = call_audio(call);
			if (au && call_state(call) != CALL_STATE_TERMINATED)
				h(au);
		}
	}
}

/* Switches one direction of a call's audio (audio_set_source or
 * audio_set_player), which keeps the call's device when the new one can't
 * be opened. */
typedef int (switch_h)(struct audio *au, const char *mod, const char *dev);

/* Switches every call with audio to mod and dev. At the first call that
 * can't take it, the calls switched already go back to from_mod and
 * from_dev (when given), so that every call keeps the device it had; that
 * call's error. */
int calls_switch(switch_h *set, const char *mod, const char *dev,
		 const char *from_mod, const char *from_dev)
{
	std::vector<struct audio *> calls;
	calls_with_audio([&](struct audio *au) { calls.push_back(au); });
	for (size_t i = 0; i < calls.size(); i++) {
		const int err = set(calls[i], mod, dev);
		if (!err)
			continue;
		while (from_mod && i--)
			(void)set(calls[i], from_mod, from_dev);
		return err;
	}
	return 0;
}

int device_add(const char *driver, const char *name, void *arg)
{
	struct odict *dev = nullptr;
	int err = odict_alloc(&dev, 4);
	err |= odict_add_str(dev, "driver", driver);
	err |= odict_add_str(dev, "name", name);
	err |= odict_add_bool(dev, "default", false);
	if (!err)
		err = odict_array_append((struct odict *)arg, dev);
	mem_deref(dev);
	return err;
}

int device_list(struct odict **out, const struct list *drivers)
{
	int err = odict_alloc(out, 8);
	return err ? err : audiodev_each(drivers, device_add, *out);
}

int cmd_devices(const struct odict *args, struct odict **data,
		const char **error)
{
	struct odict *o = nullptr, *src = nullptr, *play = nullptr;
	int err = odict_alloc(&o, 4);
	err |= device_list(&src, svua_ausrcl());
	err |= device_list(&play, svua_auplayl());
	if (!err) {
		err |= odict_add_arr(o, "sources", src);
		err |= odict_add_arr(o, "players", play);
		err |= audiodev_selected_add(o);
	}
	mem_deref(src);
	mem_deref(play);
	if (err)
		mem_deref(o);
	else
		*data = o;
	return err;
}

int cmd_select(const struct odict *args, struct odict **data,
	       const char **error)
{
	struct config *cfg = conf_config();
	struct choice ch[3];
	choices_of(cfg, ch);

	/* A device that is not there is refused before anything changes:
	 * the calls keep the devices they have. */
	const char *missing = choice_missing(args, ch);
	if (missing) {
		_warning("audio: select: no %s device '%s'\n", missing,
			 odict_get_str(odict_get_obj(args, missing), "name"));
		*error = "not_found";
		return ENODEV;
	}

	/* What a switch that fails puts back. */
	const struct config_audio was = cfg->audio;
	bool given[3] = {};
	int err = 0;
	for (int i = 0; i < 3; i++) {
		const struct odict *o = odict_get_obj(args, ch[i].key);
		if (!o)
			continue;
		given[i] = true;
		err |= choice_copy(&ch[i], o);
	}
	if (err) {
		*error = "invalid";
		return EINVAL;
	}

	const struct config_audio *a = &cfg->audio;
	if ((given[0] && !ausrc_find(svua_ausrcl(), a->src_mod)) ||
	    (given[1] && !auplay_find(svua_auplayl(), a->play_mod))) {
		*error = "unknown_driver";
		return ENOENT;
	}

	if (given[0])
		err = calls_switch(audio_set_source, a->src_mod, a->src_dev,
				   was.src_mod, was.src_dev);
	if (!err && given[1]) {
		err = calls_switch(audio_set_player, a->play_mod, a->play_dev,
				   was.play_mod, was.play_dev);
		if (err && given[0])
			(void)calls_switch(audio_set_source, was.src_mod,
					   was.src_dev, nullptr, nullptr);
	}
	if (err) {
		/* The calls kept their devices: so does the choice. */
		cfg->audio = was;
		_warning("audio: select: a call could not switch; the calls"
			 " and the choice stay as they were (%m)\n", err);
		*error = "switch_failed";
	}
	if (given[0]) {
		core_audio_tune();
		devwatch_recheck();
	}
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"audio.devices", cmd_devices},
	{"audio.select", cmd_select},
};

} // namespace

void audiodev_play_stop(struct play **playp)
{
	if (*playp)
		play_set_finish_handler(*playp, nullptr, nullptr);
	*playp = (struct play *)mem_deref(*playp);
}

int audiodev_each(const struct list *drivers, audiodev_h *h, void *arg)
{
	for (struct le *le = list_head(drivers); le; le = le->next) {
		/* Sources and players start alike: le, name, dev_list. */
		const struct ausrc *drv = (const struct ausrc *)le->data;
		for (struct le *d = list_head(&drv->dev_list); d; d = d->next) {
			const int err = h(drv->name,
					  ((const struct mediadev *)d->data)->name,
					  arg);
			if (err)
				return err;
		}
	}
	return 0;
}

int audiodev_selected_add(struct odict *o)
{
	struct choice ch[3];
	choices_of(conf_config(), ch);
	struct odict *sel = nullptr;
	int err = odict_alloc(&sel, 4);
	for (const struct choice &c : ch) {
		struct odict *one = nullptr;
		err |= odict_alloc(&one, 2);
		err |= odict_add_str(one, "driver", c.driver);
		err |= odict_add_str(one, "name", c.name);
		if (!err)
			err = odict_add_obj(sel, c.key, one);
		mem_deref(one);
	}
	if (!err)
		err = odict_add_obj(o, "selected", sel);
	mem_deref(sel);
	return err;
}

const struct mixer_dev *audiodev_mic(const struct mixer_info *info)
{
	if (!info)
		return nullptr;
	const struct config_audio *a = &conf_config()->audio;
	const char *wanted = str_isset(a->src_dev) &&
		!strcasecmp(a->src_mod, mixer_driver(info))
		? a->src_dev : info->default_source.c_str();
	return mixer_find(info, wanted, true);
}

bool audiodev_mic_headset(void)
{
	struct mixer_info *info = nullptr;
	if (mixer_query(&info))
		return false;
	const struct mixer_dev *mic = audiodev_mic(info);
	const bool headset = mic && (mic->headset ||
				     !strcasecmp(mic->bus.c_str(), "bluetooth"));
	mem_deref(info);
	return headset;
}

int audiodev_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void audiodev_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	mixer_close();
}
