// The "ausine" module: a source that plays a sine tone, used as the
// microphone of test calls. The device text is the frequency in Hz,
// optionally followed by ",stereo_left" or ",stereo_right".
#include "ausrc.h"
#include "log.h"
#include "module.h"
#include "svclock.h"
#include "svua.h"

#include <cmath>
#include <cstring>

namespace {

// The packet clock drives the tone: each tick fills one packet into the source's single sample
// buffer and passes it to the read handler. Only the phase carries over from one packet to the
// next, which keeps the wave unbroken. Everything else is fixed when the source is opened, where
// the device text and the audio parameters are checked before anything is allocated.
constexpr uint32_t SINE_PTIME_DEFAULT = 20;
constexpr uint32_t SINE_FREQ_DEFAULT = 440;
constexpr uint32_t SINE_FREQ_MIN = 10;
constexpr uint32_t SINE_FREQ_MAX = 20000;
constexpr double SINE_SCALE = 0.25;

enum channel_mode {
	CH_BOTH = 0,
	CH_LEFT,
	CH_RIGHT,
	CH_MONO,
};

struct ausine_st {
	size_t sampc;
	uint32_t ptime;
	struct svclock_ticker *ticker;  /* one packet per tick */
	ausrc_read_h *rh;
	ausrc_error_h *errh;
	void *arg;
	uint32_t freq;
	double phase;              /* seconds, modulo 1 */
	enum channel_mode mode;
	struct ausrc_prm prm;
	void *sampv;
};

struct ausrc *ausrc_sine;

void sine_destructor(void *arg)
{
	struct ausine_st *st = (struct ausine_st *)arg;

	// The ticker goes before the buffer, because sine_tick writes into sampv.
	svclock_remove(st->ticker);
	mem_deref(st->sampv);
	mem_destruct(st);
}

// Stores v at index i in the source's format. For 16-bit output the tone's peak of 0.25 becomes
// 0.25 * 32767, cut to 8191.
void sample_put(struct ausine_st *st, size_t i, double v)
{
	if (st->prm.fmt == SAMPFMT_FLOAT)
		((float *)st->sampv)[i] = (float)v;
	else
		((int16_t *)st->sampv)[i] = (int16_t)(v * 32767);
}

/* One packet of the tone, continuing the phase of the last one. */
void packet_fill(struct ausine_st *st)
{
	const uint8_t ch = st->prm.ch;
	const size_t count = st->sampc / ch;
	const double rate = st->prm.srate;

	for (size_t j = 0; j < count; j++) {
		const double v = SINE_SCALE * std::sin(
			2 * M_PI * st->freq * ((double)j / rate + st->phase));
		for (uint8_t c = 0; c < ch; c++) {
			const bool on = st->mode == CH_BOTH || st->mode == CH_MONO ||
				(st->mode == CH_LEFT && c == 0) ||
				(st->mode == CH_RIGHT && c == 1);
			sample_put(st, j * ch + c, on ? v : 0.0);
		}
	}
	// The phase can wrap at one second without a jump because freq is a whole number of Hz, so
	// each second holds whole cycles. At 440 Hz a 20 ms packet adds 0.02 s, or 8.8 cycles, and the
	// next one starts 0.8 into a cycle.
	st->phase = std::fmod(st->phase + (double)count / rate, 1.0);
}

/* One packet of the tone per tick. */
bool sine_tick(uint64_t t, void *arg)
{
	struct ausine_st *st = (struct ausine_st *)arg;

	packet_fill(st);
	struct auframe af;
	auframe_init(&af, st->prm.fmt, st->sampv, st->sampc, st->prm.srate,
		     st->prm.ch);
	af.timestamp = t;
	st->rh(&af, st->arg);
	// The tone has no end, so the ticker is kept until the source is released.
	return true;
}

/* The frequency at the start of the device text, and the channel mode
 * after its first comma. */
void device_parse(const char *dev, uint32_t *freq, enum channel_mode *mode)
{
	*freq = str_isset(dev) ? (uint32_t)strtoul(dev, nullptr, 10)
			       : SINE_FREQ_DEFAULT;
	*mode = CH_BOTH;

	// strtoul has stopped at the comma, so "1000,stereo_left" gives 1000 and CH_LEFT. An unknown
	// mode leaves CH_BOTH. A text that begins with the comma gives frequency 0, which sine_alloc
	// refuses.
	const char *comma = strchr(dev, ',');
	if (!comma)
		return;
	if (!strcmp(comma + 1, "stereo_left"))
		*mode = CH_LEFT;
	else if (!strcmp(comma + 1, "stereo_right"))
		*mode = CH_RIGHT;
}

int sine_alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
	       const char *device, ausrc_read_h *rh, ausrc_error_h *errh,
	       void *arg)
{
	if (!device || !stp || !as || !prm || !rh)
		return EINVAL;
	if (prm->fmt != SAMPFMT_S16LE && prm->fmt != SAMPFMT_FLOAT) {
		_warning("ausine: unsupported sample format (%s)\n",
			 sampfmt_name(prm->fmt));
		return ENOTSUP;
	}
	if (!prm->srate || !prm->ch)
		return EINVAL;

	uint32_t freq;
	enum channel_mode mode;
	device_parse(device, &freq, &mode);
	if (freq < SINE_FREQ_MIN || freq > SINE_FREQ_MAX) {
		_warning("ausine: frequency must be between 10 and 20000 Hz\n");
		return ENOTSUP;
	}

	struct ausine_st *st = mem_new<struct ausine_st>(sine_destructor);
	if (!st)
		return ENOMEM;

	st->rh = rh;
	st->errh = errh;
	st->arg = arg;
	st->prm = *prm;
	st->freq = freq;
	// A single channel always carries the tone; with CH_RIGHT it would be silent, as there is no
	// channel 1.
	st->mode = prm->ch == 1 ? CH_MONO : mode;
	st->ptime = prm->ptime ? prm->ptime : SINE_PTIME_DEFAULT;
	// Counts samples over all channels: 48000 Hz stereo at 20 ms gives 1920, which packet_fill
	// divides into 960 per channel.
	st->sampc = (size_t)prm->srate * prm->ch * st->ptime / 1000;
	st->sampv = mem_zalloc(st->sampc * sampfmt_size(prm->fmt) + 1, nullptr);
	if (!st->sampv) {
		mem_deref(st);
		return ENOMEM;
	}

	// Comes last, because a tick uses the handler, the format and the buffer set above.
	const int err = svclock_add(&st->ticker, st->ptime, sine_tick, st);
	if (err) {
		mem_deref(st);
		return err;
	}

	*stp = st;
	return 0;
}

int ausine_init(void)
{
	return ausrc_register(&ausrc_sine, svua_ausrcl(), "ausine", sine_alloc);
}

int ausine_close(void)
{
	ausrc_sine = (struct ausrc *)mem_deref(ausrc_sine);
	return 0;
}

} // namespace

const struct mod_export exports_ausine = {
	"ausine", "ausrc", ausine_init, ausine_close,
};
