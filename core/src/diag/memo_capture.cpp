// Capturing the start of a call for a memo: the tap copies both sides as
// mono samples on the audio threads; 15 s later (or at the call's end)
// the capture is finished on the core thread.
#include "memo.h"

#include "call.h"
#include "devices/taps.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

enum {
	// 15 s at 48 kHz: 15 * 48000 = 720000.
	CAPACITY = 720000,         /* samples per side */
	CAPTURE_MS = 15000,
	OUT_MAX = 240000,          /* 15 s at 16 kHz */
	CALL_ID_MAX = 63,
	NUMBER_MAX = 63,
};

struct side {
	std::vector<int16_t> buf;  /* reserved to CAPACITY while active */
	// 0 until the first frame sets it.
	uint32_t rate = 0;
};

/* Per call: shared by the audio threads and the core thread. */
struct memo_state {
	std::mutex lock;
	bool active = false;       /* guarded by lock */
	side me, them;             /* guarded by lock */
};

void state_destructor(void *arg)
{
	mem_destruct((struct memo_state *)arg);
}

// One running capture, owned by the captures list and found by its call id. It is used on the core
// thread alone; what the audio threads touch sits in st.
struct capture {
	struct le le;
	char call_id[CALL_ID_MAX + 1];
	char number[NUMBER_MAX + 1];
	bool outgoing;
	int64_t at;
	// Keeps the state alive until the capture is finished, even if the call's audio is gone by
	// then.
	struct memo_state *st;     /* one reference */
	struct tmr tmr;
};

struct list captures;

void capture_destructor(void *arg)
{
	struct capture *c = (struct capture *)arg;
	tmr_cancel(&c->tmr);
	list_unlink(&c->le);
	mem_deref(c->st);
}

// Converting an out-of-range double to int16_t is undefined, and a float sample of 1.0 scales to
// 32768, one above the maximum.
int16_t clamp16(double v)
{
	if (v <= -32768.0)
		return -32768;
	if (v >= 32767.0)
		return 32767;
	return (int16_t)v;
}

void add_frame(void *state, const struct auframe *af, bool me)
{
	struct memo_state *st = (struct memo_state *)state;
	if (!st || !af || !af->sampc || !af->ch ||
	    (af->fmt != SAMPFMT_S16LE && af->fmt != SAMPFMT_FLOAT))
		return;
	std::lock_guard<std::mutex> lk(st->lock);
	side &s = me ? st->me : st->them;
	// The capacity test makes sure that push_back never allocates on an audio thread: a buffer
	// that wasn't reserved, or was swapped away by finish, takes nothing.
	if (!st->active || s.buf.capacity() < CAPACITY)
		return;
	if (!s.rate)
		s.rate = af->srate;
	// A side has one rate for resampling, fixed by its first frame; frames at another rate are
	// dropped because they would play at the wrong speed.
	if (af->srate != s.rate)
		return;
	// sampc counts the samples of all channels: 1920 in stereo are 960 frames, each averaged to
	// one mono sample.
	const size_t frames = af->sampc / af->ch;
	for (size_t i = 0; i < frames && s.buf.size() < CAPACITY; i++) {
		double sum = 0;
		for (uint8_t c = 0; c < af->ch; c++) {
			const size_t k = i * af->ch + c;
			sum += af->fmt == SAMPFMT_S16LE
				? ((const int16_t *)af->sampv)[k]
				: ((const float *)af->sampv)[k] * 32768.0;
		}
		s.buf.push_back(clamp16(sum / af->ch));
	}
}

// The state starts inactive and without buffers, so a call that is never captured costs little
// memory.
int tap_alloc(void **statep, struct audio *au, void *arg)
{
	(void)au;
	(void)arg;
	struct memo_state *st = mem_new<memo_state>(state_destructor);
	if (!st)
		return ENOMEM;
	*statep = st;
	return 0;
}

void play_frame(void *state, const struct auframe *af)
{
	add_frame(state, af, false);
}

void capture_frame(void *state, const struct auframe *af, bool processed)
{
	if (processed)
		add_frame(state, af, true);
}

const struct audio_tap table = {
	tap_alloc, nullptr, nullptr, nullptr, play_frame, capture_frame,
	nullptr,
};

struct capture *capture_of(const char *call_id)
{
	for (struct le *le = captures.head; le; le = le->next) {
		struct capture *c = (struct capture *)le->data;
		if (!str_cmp(c->call_id, call_id))
			return c;
	}
	return nullptr;
}

// Ends the capture for the timer and for the call's end alike, and frees c.
void finish(struct capture *c)
{
	side me, them;
	{
		// Swapping takes the buffers out in an instant; resampling and writing then run without
		// the lock, so the audio threads aren't held up.
		std::lock_guard<std::mutex> lk(c->st->lock);
		c->st->active = false;
		std::swap(me, c->st->me);
		std::swap(them, c->st->them);
	}
	memo_clip meta;
	meta.call = c->call_id;
	meta.number = c->number;
	meta.dir = c->outgoing ? "out" : "in";
	meta.at = c->at;
	// Running out of memory loses the clip but must not throw into the timer code that called, nor
	// skip the release of c.
	try {
		memo_clip_save(meta, memo_resample(me.buf, me.rate),
			       memo_resample(them.buf, them.rate));
	}
	catch (const std::bad_alloc &) {
	}
	// The destructor also cancels the timer, so a capture ended early isn't finished a second
	// time.
	mem_deref(c);
}

void timeout(void *arg)
{
	finish((struct capture *)arg);
}

} // namespace

const struct audio_tap *memo_tap(void)
{
	return &table;
}

std::vector<int16_t> memo_resample(const std::vector<int16_t> &in,
				   uint32_t rate)
{
	std::vector<int16_t> out;
	const size_t n = in.size();
	if (!n || !rate)
		return out;
	// 64-bit because 720000 * 16000 is about 11.5 billion. At 48 kHz the full buffer gives exactly
	// 240000.
	size_t count = (size_t)((uint64_t)n * 16000 / rate);
	if (count > OUT_MAX)
		count = OUT_MAX;
	out.resize(count);
	for (size_t d = 0; d < count; d++) {
		// The output sample's place in the input: at 44100 Hz sample 1 falls on 2.756, so it mixes
		// in[2] and in[3] with weights 0.244 and 0.756.
		const double e = (double)rate * (double)d / 16000.0;
		size_t f = (size_t)std::floor(e);
		// Past the last input sample there is no neighbour, so that sample is repeated: 100
		// samples at 8000 Hz give 200, and the last one, at 99.5, reads in[99] twice.
		const size_t f1 = f + 1 < n ? f + 1 : n - 1;
		if (f > n - 1)
			f = n - 1;
		out[d] = (int16_t)(in[f] + (in[f1] - in[f]) * (e - (double)f));
	}
	return out;
}

int memo_capture_start(struct call *call, const char *number)
{
	const char *id = call_id(call);
	// A repeated start neither restarts nor extends the running capture.
	if (capture_of(id))
		return 0;
	struct memo_state *st = (struct memo_state *)taps_state(
		call_audio(call), TAP_SLOT_MEMO);
	if (!st)
		return ENOENT;

	struct capture *c = (struct capture *)mem_zalloc(sizeof(*c),
							 capture_destructor);
	if (!c)
		return ENOMEM;
	str_ncpy(c->call_id, id, sizeof(c->call_id));
	// Without a number the peer's URI is kept. Both are cut at 63 characters.
	str_ncpy(c->number, str_isset(number) ? number : call_peeruri(call),
		 sizeof(c->number));
	c->outgoing = call_is_outgoing(call);
	c->at = (int64_t)time(nullptr);
	c->st = (struct memo_state *)mem_ref(st);
	tmr_init(&c->tmr);
	try {
		// Reserves 1.44 MB per side here, on the core thread, and sets active last, so the audio
		// threads find complete buffers.
		std::lock_guard<std::mutex> lk(st->lock);
		st->me = side{};
		st->them = side{};
		st->me.buf.reserve(CAPACITY);
		st->them.buf.reserve(CAPACITY);
		st->active = true;
	}
	catch (const std::bad_alloc &) {
		// The lock was released on leaving the try block, before the reference to the state that
		// holds it is given up.
		mem_deref(c);
		return ENOMEM;
	}
	list_append(&captures, &c->le, c);
	tmr_start(&c->tmr, CAPTURE_MS, timeout, c);
	return 0;
}

void memo_capture_end(const char *call_id)
{
	struct capture *c = capture_of(call_id);
	if (c)
		finish(c);
}

void memo_capture_drop_all(void)
{
	// Each destructor cancels the timer and gives back the state, and finish is never reached, so
	// no clip is written.
	list_flush(&captures);
}
