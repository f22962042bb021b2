// The audio set-up tests: the device lists for the set-up wizard, unmuting
// a microphone that the system muted, and the test ring.
#include "devices/audiodev.h"
#include "devices/audiosetup.h"
#include "devices/mixer.h"

#include "auplay.h"
#include "ausrc.h"
#include "cmd.h"
#include "conf.h"
#include "corefeatures.h"
#include "events.h"
#include "play.h"
#include "services/clock.h"
#include "store.h"
#include "svua.h"

#include <cmath>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t RING_RATE = 48000;
constexpr size_t RING_SOUND = 144000;     /* 3 s of tones */
constexpr size_t RING_LEN = 288000;       /* then 3 s of silence */
constexpr size_t RING_FADE_IN = 2880;
constexpr size_t RING_SWELL = 57600;
constexpr size_t RING_HOLD_END = 141120;
constexpr int RING_REPEAT = 20;
/* The test ring lasts two minutes, whatever the length of its sound. */
constexpr uint64_t RING_TEST_MS = 120000;

struct svi_cmd_reg cmd_reg;
struct play *ring_play;
struct tmr ring_tmr;

/* ---- device lists ---- */

/* The driver that opens the mixer's devices in one direction: the
 * mixer's own, else a sound-server driver that is configured or
 * registered. */
template <class Find>
std::string driver_pick(const struct mixer_info *mi, const char *configured,
			Find find)
{
	if (!mi->driver.empty())
		return mi->driver;
	if (!strcasecmp(configured, "pulse") ||
	    !strcasecmp(configured, "pipewire"))
		return configured;
	for (const char *name : {"pulse", "pipewire"})
		if (find(name))
			return name;
	return "";
}

/* An entry; uid (when not NULL) is the system's own name for it, under
 * which an older choice may be stored. */
int entry_add(struct odict *arr, const char *driver, const char *name,
	      const char *description, bool dflt, const bool *muted,
	      const char *uid = nullptr)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 8);
	err |= odict_add_str(o, "driver", driver);
	err |= odict_add_str(o, "name", name);
	if (str_isset(uid))
		err |= odict_add_str(o, "uid", uid);
	err |= odict_add_str(o, "description", description);
	err |= odict_add_bool(o, "default", dflt);
	if (muted)
		err |= odict_add_bool(o, "muted", *muted);
	if (!err)
		err = odict_array_append(arr, o);
	mem_deref(o);
	return err;
}

int mixer_lists(struct odict *in, struct odict *out,
		const struct mixer_info *mi, const std::string &in_drv,
		const std::string &out_drv)
{
	int err = 0;
	for (const struct mixer_dev &d : mi->devices) {
		const char *desc = d.description.empty() ? d.name.c_str()
			: d.description.c_str();
		if (d.is_source)
			err |= entry_add(in, in_drv.c_str(), d.name.c_str(),
					 desc, d.name == mi->default_source,
					 &d.muted, d.uid.c_str());
		else
			err |= entry_add(out, out_drv.c_str(), d.name.c_str(),
					 desc, d.name == mi->default_sink,
					 nullptr, d.uid.c_str());
	}
	return err;
}

/* The registered drivers' own device lists. */
int input_add(const char *driver, const char *name, void *arg)
{
	const bool unmuted = false;
	return entry_add((struct odict *)arg, driver, name, name, false,
			 &unmuted);
}

int output_add(const char *driver, const char *name, void *arg)
{
	return entry_add((struct odict *)arg, driver, name, name, false,
			 nullptr);
}

int cmd_setup_devices(const struct odict *args, struct odict **data,
		      const char **error)
{
	const struct config_audio *a = &conf_config()->audio;
	struct mixer_info *mi = nullptr;
	std::string in_drv, out_drv;
	mixer_retry_now();
	if (!mixer_query(&mi)) {
		in_drv = driver_pick(mi, a->src_mod, [](const char *n) {
			return ausrc_find(svua_ausrcl(), n) != nullptr;
		});
		out_drv = driver_pick(mi, a->play_mod, [](const char *n) {
			return auplay_find(svua_auplayl(), n) != nullptr;
		});
	}

	struct odict *o = nullptr, *in = nullptr, *out = nullptr;
	int err = odict_alloc(&o, 8);
	err |= odict_alloc(&in, 8);
	err |= odict_alloc(&out, 8);
	if (!err && mi && !in_drv.empty() && !out_drv.empty()) {
		err = odict_add_str(o, "backend", mi->label);
		err |= mixer_lists(in, out, mi, in_drv, out_drv);
	}
	else if (!err) {
		err = odict_add_str(o, "backend", "drivers");
		err |= audiodev_each(svua_ausrcl(), input_add, in);
		err |= audiodev_each(svua_auplayl(), output_add, out);
	}
	if (!err) {
		err = odict_add_arr(o, "inputs", in);
		err |= odict_add_arr(o, "outputs", out);
		err |= audiodev_selected_add(o);
	}
	mem_deref(in);
	mem_deref(out);
	mem_deref(mi);
	if (err)
		mem_deref(o);
	else
		*data = o;
	return err;
}

int cmd_unmute(const struct odict *args, struct odict **data,
	       const char **error)
{
	mixer_retry_now();
	const int err = mixer_set_mute(odict_get_str(args, "name"), false);
	if (!err)
		devwatch_recheck();
	else if (err == EINVAL)
		*error = "invalid";
	else if (err == ENOENT)
		*error = "not_found";
	else
		*error = "mixer_error";
	return err;
}

/* ---- test ring ---- */

double ring_envelope(size_t i)
{
	const double swell = 0.25 + 0.75 * (double)i / RING_SWELL;
	if (i < RING_FADE_IN)
		return (double)i / RING_FADE_IN * swell;
	if (i < RING_SWELL)
		return swell;
	if (i <= RING_HOLD_END)
		return 1.0;
	return (double)(RING_SOUND - i) / RING_FADE_IN;
}

/* A two-tone ring that swells over 1.2 s, holds, fades out over the
 * last 60 ms of its 3 s, then pauses 3 s. */
struct mbuf *ring_sound(void)
{
	struct mbuf *mb = mbuf_alloc(RING_LEN * 2);
	if (!mb)
		return nullptr;
	for (size_t i = 0; i < RING_LEN; i++) {
		int16_t v = 0;
		if (i < RING_SOUND) {
			const double t = (double)i / RING_RATE;
			v = (int16_t)((std::sin(2 * M_PI * 784 * t) +
				       std::sin(2 * M_PI * 987.8 * t)) *
				      4096 * ring_envelope(i));
		}
		(void)mbuf_write_u16(mb, (uint16_t)v);
	}
	mb->pos = 0;
	return mb;
}

void ring_done_send(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "audio.ring_test"))
		return;
	if (odict_add_bool(ev, "done", true))
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* The sound played to its end. */
void ring_done(struct play *play, void *arg)
{
	tmr_cancel(&ring_tmr);
	ring_done_send();
}

/* The two minutes are up: a sound file, played over and over, ends here. */
void ring_time_up(void *arg)
{
	audiodev_play_stop(&ring_play);
	ring_done_send();
}

void ring_stop(void)
{
	tmr_cancel(&ring_tmr);
	audiodev_play_stop(&ring_play);
}

int cmd_ring_test(const struct odict *args, struct odict **data,
		  const char **error)
{
	ring_stop();
	bool stop = false;
	if (odict_get_bool(args, "stop", &stop) && stop)
		return 0;

	const struct config_audio *a = &conf_config()->audio;
	const char *drv = odict_get_str(args, "driver");
	const char *dev = odict_get_str(args, "device");
	const char *file = odict_get_str(args, "file");
	drv = str_isset(drv) ? drv : a->play_mod;
	dev = str_isset(dev) ? dev : a->play_dev;

	int err;
	if (str_isset(file)) {
		/* A ring of any length fills the two minutes. */
		err = play_file(&ring_play, svua_player(), file, -1, drv, dev);
	}
	else {
		struct mbuf *mb = ring_sound();
		err = mb ? play_tone(&ring_play, svua_player(), mb, RING_RATE, 1,
				     RING_REPEAT, drv, dev)
			 : ENOMEM;
		mem_deref(mb);
	}
	if (err) {
		*error = "device_error";
		return err;
	}
	play_set_finish_handler(ring_play, ring_done, nullptr);
	svc_tmr_start(&ring_tmr, "audio.ring_test", RING_TEST_MS, ring_time_up,
		      nullptr);
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"audio.setup_devices", cmd_setup_devices},
	{"audio.unmute", cmd_unmute},
	{"audio.ring_test", cmd_ring_test},
};

} // namespace

int audiosetup_init(void)
{
	tmr_init(&ring_tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return micmon_init() | voicetest_init();
}

void audiosetup_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	ring_stop();
	micmon_close();
	voicetest_close();
}
