// Live levels of up to 16 microphones at once for the set-up wizard. Each
// monitor measures 20 ms blocks on its source's thread under its own
// mutex; a 100 ms timer on the core thread takes the window and reports.
#include "devices/audiosetup.h"

#include "ausrc.h"
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "store.h"
#include "svua.h"

#include <cmath>
#include <mutex>
#include <string>

namespace {

// Measures the level of each chosen microphone and reports all of them together. The command
// handler opens one source per requested device; each source's callback cuts its samples into
// blocks and adds them to a window of sums and to a ring of recent block levels. The timer tick
// empties each window, reads the ring for the voice and silence verdicts, and sends one event. The
// callbacks and the tick meet only in the monitor's own fields, under its lock. The timer must be
// initialised before the first command, because every command begins by cancelling it.
constexpr size_t MONITORS_MAX = 16;
constexpr size_t RING_BLOCKS = 50;
// At 20 ms a block, the ring holds the last second, and voice or silence is judged only once half
// a second (25 blocks) is in.
constexpr size_t VOICE_BLOCKS = 25;
constexpr uint32_t LEVEL_MS = 100;
constexpr uint32_t PTIME_DEFAULT = 20;
constexpr size_t ERROR_MAX = 63;

struct monitor {
	struct le le;
	std::string driver;
	std::string name;
	void *src;
	std::mutex lock;
	/* Guarded by lock. */
	std::string error;
	int16_t block[LEVEL_BLOCK_MAX];
	size_t fill;
	double win_sumsq;
	size_t win_samples;
	int win_peak;
	double ring_db[RING_BLOCKS];
	bool ring_silent[RING_BLOCKS];
	size_t ring_pos;
	size_t ring_count;
};

// Source threads reach their monitor through the callback argument and never walk this list, so it
// has no lock.
struct list monitors;
struct tmr level_tmr;
struct svi_cmd_reg cmd_reg;

void monitor_destructor(void *arg)
{
	monitor *m = (monitor *)arg;
	list_unlink(&m->le);
	// The source goes before the members are destroyed: its callbacks still use the lock, the
	// block and the strings until it is gone.
	m->src = mem_deref(m->src);
	mem_destruct(m);
}

// The caller holds the lock. The window sums grow until the next tick takes them, while the ring
// overwrites its oldest block: after slot 49 comes slot 0, and ring_count stays at 50.
void block_done(monitor *m, size_t len)
{
	struct block_level bl;
	block_measure(&bl, m->block, len, 1);
	m->win_sumsq += bl.sumsq;
	m->win_samples += len;
	m->win_peak = std::max(m->win_peak, bl.peak);
	m->ring_db[m->ring_pos] = bl.level_db;
	m->ring_silent[m->ring_pos] = bl.silent;
	m->ring_pos = (m->ring_pos + 1) % RING_BLOCKS;
	m->ring_count = std::min(m->ring_count + 1, RING_BLOCKS);
}

void frame_h(struct auframe *af, void *arg)
{
	monitor *m = (monitor *)arg;
	if (af->fmt != SAMPFMT_S16LE || !af->sampv)
		return;
	const size_t ch = af->ch ? af->ch : 1;
	const size_t len = block_len(af->srate);
	const int16_t *s = (const int16_t *)af->sampv;
	std::lock_guard<std::mutex> lk(m->lock);
	// Only the first channel is measured: 960 interleaved stereo samples give 480. A block left
	// partly filled is continued by the next frame, so frame and block lengths need not match.
	for (size_t i = 0; i < af->sampc / ch; i++) {
		m->block[m->fill++] = s[i * ch];
		if (m->fill >= len) {
			block_done(m, len);
			m->fill = 0;
		}
	}
}

void error_h(int err, const char *str, void *arg)
{
	monitor *m = (monitor *)arg;
	std::lock_guard<std::mutex> lk(m->lock);
	// Nothing clears this text while the monitor lives, so each later report repeats it.
	m->error = str_isset(str) ? std::string(str).substr(0, ERROR_MAX)
				  : "device_error";
}

double db_of(double value)
{
	// Zero has no logarithm, so it gets the floor. Full scale, 32768, gives 0 dB and 16384 about
	// -6 dB.
	return value > 0 ? 20 * std::log10(value / 32768) : LEVEL_FLOOR_DB;
}

int monitor_levels(struct odict **out, monitor *m)
{
	double sumsq;
	size_t samples;
	int peak;
	bool voice, silent;
	std::string error;
	{
		// Reading and resetting the window under one lock counts each block in exactly one report.
		// The event entry is built after the lock is released, so the source thread isn't held up
		// by it.
		std::lock_guard<std::mutex> lk(m->lock);
		sumsq = m->win_sumsq;
		samples = m->win_samples;
		peak = m->win_peak;
		m->win_sumsq = 0;
		m->win_samples = 0;
		m->win_peak = 0;
		voice = m->ring_count >= VOICE_BLOCKS &&
			levels_speech(m->ring_db, m->ring_count);
		// A single block that isn't silent keeps this false until the ring has overwritten it, 50
		// blocks later.
		silent = m->ring_count >= VOICE_BLOCKS;
		for (size_t i = 0; i < m->ring_count && silent; i++)
			silent = m->ring_silent[i];
		error = m->error;
	}
	// With no block finished since the last tick, the level is reported as the floor.
	const double rms = samples ? std::sqrt(sumsq / samples) : 0;
	int err = odict_alloc(out, 8);
	err |= odict_add_str(*out, "driver", m->driver.c_str());
	err |= odict_add_str(*out, "name", m->name.c_str());
	err |= odict_add_dbl(*out, "level_db", diag_round(
		std::max(db_of(rms), LEVEL_FLOOR_DB), 10));
	err |= odict_add_dbl(*out, "peak_db", diag_round(db_of(peak), 10));
	err |= odict_add_bool(*out, "voice", voice);
	err |= odict_add_bool(*out, "silent", silent);
	if (!error.empty())
		err |= odict_add_str(*out, "error", error.c_str());
	return err;
}

void level_tick(void *arg)
{
	struct odict *ev = nullptr, *arr = nullptr;
	int err = core_event_alloc(&ev, "audio.mic_levels");
	err |= odict_alloc(&arr, 16);
	for (struct le *le = list_head(&monitors); le && !err; le = le->next) {
		struct odict *one = nullptr;
		err = monitor_levels(&one, (monitor *)le->data);
		if (!err)
			err = odict_array_append(arr, one);
		mem_deref(one);
	}
	if (!err)
		err = odict_add_arr(ev, "devices", arr);
	mem_deref(arr);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
	// The timer fires once per start, so it is armed again here, also after a failed report.
	tmr_start(&level_tmr, LEVEL_MS, level_tick, nullptr);
}

void monitors_stop(void)
{
	tmr_cancel(&level_tmr);
	list_flush(&monitors);
}

/* The entries to monitor, or EINVAL. */
int entries_check(const struct odict *devs)
{
	const size_t n = devs ? odict_count(devs, false) : 0;
	if (!n || n > MONITORS_MAX)
		return EINVAL;
	// All entries are checked before any device is opened. The driver must not be empty; the name
	// must be present but may be empty.
	for (struct le *le = list_head(&devs->lst); le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *o = odict_entry_container(e);
		if (odict_entry_type(e) != ODICT_OBJECT ||
		    !str_isset(odict_get_str(o, "driver")) ||
		    !odict_get_str(o, "name"))
			return EINVAL;
	}
	return 0;
}

int monitor_open(struct odict *result, const struct odict *o, uint32_t ptime)
{
	monitor *m = mem_new<monitor>(monitor_destructor);
	if (!m)
		return ENOMEM;
	m->driver = odict_get_str(o, "driver");
	m->name = odict_get_str(o, "name");
	// Listed before its source is opened, so the list owns the monitor even when the device fails,
	// and monitors_stop releases it.
	list_append(&monitors, &m->le, m);

	struct ausrc_prm prm = {48000, 1, ptime, SAMPFMT_S16LE, 0};
	const bool ok = !ausrc_alloc(&m->src, svua_ausrcl(), m->driver.c_str(),
				     &prm, m->name.c_str(), frame_h, error_h,
				     m);
	// A device that can't be opened doesn't fail the command: its entry says ok false, and its
	// reports carry this error.
	if (!ok) {
		std::lock_guard<std::mutex> lk(m->lock);
		m->error = "device_error";
	}

	struct odict *r = nullptr;
	int err = odict_alloc(&r, 4);
	err |= odict_add_str(r, "driver", m->driver.c_str());
	err |= odict_add_str(r, "name", m->name.c_str());
	err |= odict_add_bool(r, "ok", ok);
	if (!err)
		err = odict_array_append(result, r);
	mem_deref(r);
	return err;
}

int cmd_mic_monitor(const struct odict *args, struct odict **data,
		    const char **error)
{
	// Each call replaces the whole set, so a stop request or invalid arguments also leave no
	// monitor running.
	monitors_stop();
	bool stop = false;
	if (odict_get_bool(args, "stop", &stop) && stop)
		return 0;

	const struct odict *devs = odict_get_arr(args, "devices");
	if (entries_check(devs)) {
		*error = "invalid";
		return EINVAL;
	}
	uint32_t ptime = 0;
	// A value out of range is replaced, not clamped: 250 becomes 20, not 100.
	if (!odict_get_u32(args, "ptime", &ptime) || ptime < 1 || ptime > 100)
		ptime = PTIME_DEFAULT;

	struct odict *result = nullptr;
	int err = odict_alloc(&result, 16);
	for (struct le *le = list_head(&devs->lst); le && !err; le = le->next)
		err = monitor_open(result,
				   odict_entry_container(odict_entry_of(le)),
				   ptime);
	if (!err)
		err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_arr(*data, "devices", result);
	mem_deref(result);
	if (err) {
		monitors_stop();
		return err;
	}
	tmr_start(&level_tmr, LEVEL_MS, level_tick, nullptr);
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"audio.mic_monitor", cmd_mic_monitor},
};

} // namespace

int micmon_init(void)
{
	tmr_init(&level_tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void micmon_close(void)
{
	// The command goes first, so that it can't start monitors again after they are stopped.
	svi_cmd_unregister(&cmd_reg);
	monitors_stop();
}
