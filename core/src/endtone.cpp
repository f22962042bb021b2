// Call tones: the end-of-call tone, the call-waiting beep and the keypad
// tones, synthesised at 16 kHz and played on the call playback device.
// The end tone is only for calls that were connected, whoever ended them
// (the other side, the line or the user), but not for those the system
// itself ends (a transfer, a park, a conference move); two rings of call
// ids remember which are which.
#include "corefeatures.h"
#include "conf.h"
#include "log.h"
#include "play.h"
#include "settings.h"
#include "svua.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t TONE_RATE = 16000;
constexpr size_t RING_SIZE = 16;
constexpr size_t END_PART = 2240;         /* 140 ms */
constexpr size_t END_GAP = 1120;          /* 70 ms */
constexpr size_t END_EDGE = 240;
constexpr size_t END_FLAT_TO = 2000;
constexpr double END_AMP = 4100;
constexpr size_t WAIT_LEN = 80000;        /* 5 s */
constexpr size_t WAIT_BURST = 1920;       /* 120 ms */
constexpr size_t WAIT_EDGE = 160;
constexpr double WAIT_AMP = 2050;
constexpr int WAIT_REPEAT = 120;          /* ten minutes at most */
constexpr size_t KEY_LEN = 1920;          /* 120 ms */
constexpr size_t KEY_RAMP = 80;
constexpr size_t KEY_FLAT_TO = 1840;

/* Call ids; the oldest is dropped when all slots are taken. */
struct ring {
	char *ids[RING_SIZE];
};

struct ring connected;
struct ring local;
struct play *end_play;
struct play *wait_play;
struct play *key_play;

void ring_add(struct ring *r, const char *id)
{
	if (!str_isset(id))
		return;
	for (char *s : r->ids)
		if (s && !str_cmp(s, id))
			return;

	char *copy = nullptr;
	if (str_dup(&copy, id))
		return;
	for (char *&s : r->ids) {
		if (!s) {
			s = copy;
			return;
		}
	}
	mem_deref(r->ids[0]);
	memmove(&r->ids[0], &r->ids[1], (RING_SIZE - 1) * sizeof(char *));
	r->ids[RING_SIZE - 1] = copy;
}

/* Frees the id's slot; true when it was there. */
bool ring_remove(struct ring *r, const char *id)
{
	if (!str_isset(id))
		return false;
	for (char *&s : r->ids) {
		if (s && !str_cmp(s, id)) {
			s = (char *)mem_deref(s);
			return true;
		}
	}
	return false;
}

void ring_clear(struct ring *r)
{
	for (char *&s : r->ids)
		s = (char *)mem_deref(s);
}

/* Raised-cosine rise over n samples at i (0 .. n-1). */
double rise(size_t i, size_t n)
{
	return 0.5 - 0.5 * std::cos(M_PI * (double)i / (double)n);
}

int16_t sample(double v)
{
	return (int16_t)std::lrint(v);
}

/* One part of the end tone: frequency f with soft edges. */
void end_part(int16_t *s, double f)
{
	for (size_t i = 0; i < END_PART; i++) {
		double g = 1.0;
		if (i < END_EDGE)
			g = rise(i, END_EDGE);
		else if (i > END_FLAT_TO)
			g = rise(END_PART - i, END_EDGE);
		s[i] = sample(END_AMP * g *
			      std::sin(2 * M_PI * f * (double)i / (double)TONE_RATE));
	}
}

/* A buffer of n silent samples to synthesise into. */
struct mbuf *tone_buf(size_t n)
{
	struct mbuf *mb = mbuf_alloc(n * sizeof(int16_t));
	if (!mb)
		return nullptr;
	memset(mb->buf, 0, n * sizeof(int16_t));
	mb->end = n * sizeof(int16_t);
	return mb;
}

int16_t *samples(struct mbuf *mb)
{
	return (int16_t *)(void *)mb->buf;
}

/* Plays the tone once or repeated on the call playback device. */
int tone_play(struct play **playp, struct mbuf *mb, int repeat)
{
	const struct config *cfg = conf_config();
	return play_tone(playp, svua_player(), mb, TONE_RATE, 1, repeat,
			 cfg ? cfg->audio.play_mod : nullptr,
			 cfg ? cfg->audio.play_dev : nullptr);
}

bool end_tone_enabled(void)
{
	const struct odict_entry *e = settings_value("audio.end_tone");
	return !(e && e->type == ODICT_BOOL && !e->u.boolean);
}

} // namespace

void endtone_established(const char *call_id)
{
	ring_add(&connected, call_id);
}

void endtone_local(const char *call_id)
{
	ring_add(&local, call_id);
}

bool endtone_call_closed(const char *call_id, bool other_active)
{
	const bool was_connected = ring_remove(&connected, call_id);
	const bool was_local = ring_remove(&local, call_id);
	if (!was_connected || was_local || !end_tone_enabled() || other_active)
		return false;

	struct mbuf *mb = tone_buf(2 * END_PART + END_GAP);
	if (!mb) {
		_warning("endtone: %m\n", ENOMEM);
		return false;
	}
	end_part(samples(mb), 620);
	end_part(samples(mb) + END_PART + END_GAP, 465);

	end_play = (struct play *)mem_deref(end_play);
	const int err = tone_play(&end_play, mb, 1);
	mem_deref(mb);
	if (err) {
		_warning("endtone: %m\n", err);
		return false;
	}
	_info("endtone: %s ended\n", call_id);
	return true;
}

int endtone_wait(bool on)
{
	if (!on) {
		if (wait_play) {
			_info("endtone: call waiting beep off\n");
			wait_play = (struct play *)mem_deref(wait_play);
		}
		return 0;
	}
	if (wait_play)
		return 0;

	_info("endtone: call waiting beep on\n");
	struct mbuf *mb = tone_buf(WAIT_LEN);
	if (!mb)
		return ENOMEM;
	int16_t *s = samples(mb);
	for (size_t start = 0; start <= 2 * WAIT_BURST; start += 2 * WAIT_BURST) {
		for (size_t b = 0; b < WAIT_BURST; b++) {
			double g = 1.0;
			if (b < WAIT_EDGE)
				g = rise(b, WAIT_EDGE);
			else if (b >= WAIT_BURST - WAIT_EDGE)
				g = rise(WAIT_BURST - b, WAIT_EDGE);
			s[start + b] = sample(WAIT_AMP * g * std::sin(
				2 * M_PI * 440 * (double)b / (double)TONE_RATE));
		}
	}

	const int err = tone_play(&wait_play, mb, WAIT_REPEAT);
	mem_deref(mb);
	if (err)
		_warning("endtone: wait tone: %m\n", err);
	return err;
}

int endtone_key(const char *key, const char *level)
{
	static const char keys[] = "123456789*0#";
	static const double rows[] = {697, 770, 852, 941};
	static const double cols[] = {1209, 1336, 1477};

	const char *pos = key && key[0] && !key[1] ? strchr(keys, key[0])
						   : nullptr;
	if (!pos)
		return EINVAL;
	const size_t p = (size_t)(pos - keys);
	const double fr = rows[p / 3], fc = cols[p % 3];

	double amp = 520;
	if (level && !str_cmp(level, "loud"))
		amp = 3270;
	else if (level && !str_cmp(level, "medium"))
		amp = 1300;

	struct mbuf *mb = tone_buf(KEY_LEN);
	if (!mb)
		return ENOMEM;
	int16_t *s = samples(mb);
	for (size_t i = 0; i < KEY_LEN; i++) {
		double env = 1.0;
		if (i < KEY_RAMP)
			env = (double)i / (double)KEY_RAMP;
		else if (i > KEY_FLAT_TO)
			env = (double)(KEY_LEN - i) / (double)KEY_RAMP;
		const double t = (double)i / (double)TONE_RATE;
		s[i] = sample((std::sin(2 * M_PI * fr * t) +
			       std::sin(2 * M_PI * fc * t)) * amp * env);
	}

	key_play = (struct play *)mem_deref(key_play);
	const int err = tone_play(&key_play, mb, 1);
	mem_deref(mb);
	return err;
}

void endtone_close(void)
{
	end_play = (struct play *)mem_deref(end_play);
	wait_play = (struct play *)mem_deref(wait_play);
	key_play = (struct play *)mem_deref(key_play);
	ring_clear(&connected);
	ring_clear(&local);
}
