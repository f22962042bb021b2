// The receive side of an audio object.
#include "aurecv.h"
#include "svguard.h"
#include "aucodec.h"
#include "auconceal.h"
#include "aufilt.h"
#include "auplay.h"
#include "conf.h"
#include "log.h"
#include "stream.h"
#include "svaubuf.h"

#include <atomic>
#include <cstring>
#include <mutex>

enum {
	PULL_SAMPC = 1920,             /* one engine block */
	AWAY_MS = 100,                 /* a longer pause means the player stalled */
	CATCHUP_AFTER_MS = 2000,
	CATCHUP_GAP_MS = 40,
	QUIET_PEAK = 331,
};

namespace {

/* The receive engine installed for the next decoder set-ups. */
struct recv_engine engine_table;

} // namespace

/* What the player's thread saw, for the core thread to log: the player
 * only counts and notes (it never logs from its real-time thread), the
 * core thread reports with the next received packet. */
enum engine_warn {
	ENGINE_WARN_NONE = 0,
	ENGINE_WARN_FORMAT,
	ENGINE_WARN_BLOCK,
};

struct play_notes {
	std::atomic<uint32_t> underruns;
	std::atomic<uint64_t> underrun_ms;
	std::atomic<bool> away;            /* stored last: the three below */
	std::atomic<uint64_t> away_ms;     /* hold one absence */
	std::atomic<uint32_t> away_before_ms;
	std::atomic<uint32_t> away_kept_ms;
	std::atomic<int> engine_warn;      /* enum engine_warn, once */
	std::atomic<uint32_t> block_srate;
	std::atomic<uint32_t> block_ch;
	std::atomic<uint32_t> play_srate;
	std::atomic<uint32_t> play_ch;
};

struct aurecv {
	enum sample_fmt dec_fmt;
	void *sampv;                   /* decode buffer */
	size_t sampv_sz;               /* bytes */
	const struct config_audio *cfg;
	void *dec_st;
	const struct aucodec *dec;
	struct svaubuf *aubuf;
	struct auconceal *conceal;
	uint32_t conceal_srate;
	uint8_t conceal_ch;
	uint64_t last_pull SV_GUARDED_BY(play_lock);      /* ms */
	uint64_t underrun_since SV_GUARDED_BY(play_lock);
	uint64_t above_since SV_GUARDED_BY(play_lock);
	uint64_t last_drop SV_GUARDED_BY(play_lock);
	uint64_t caught_up SV_GUARDED_BY(play_lock);      /* ms in all */
	int32_t peak_floor SV_GUARDED_BY(play_lock);
	size_t late_owed SV_GUARDED_BY(play_lock); /* bytes concealed in the
						    * running underrun */
	struct rx_window win SV_GUARDED_BY(play_lock);
	size_t buf_min SV_GUARDED_BY(play_lock); /* bytes */
	struct play_notes notes;
	std::mutex play_lock;
	struct list filtl;             /* decoder filters, applied last first */
	uint32_t ptime_us;
	uint32_t ts_last;
	uint32_t ts_wraps;
	bool ts_set;
	int pt;
	std::atomic<uint64_t> latency; /* ms */
	mutable std::mutex lock;       /* main lock */

	const struct auplay *auplay;
	void *auplay_st;
	struct auplay_prm auplay_prm;
	char *module;
	char *device;
	enum sample_fmt play_fmt;
	bool first_pull_done;

	std::atomic<bool> engine_on;   /* changed under both locks; the pull
					* reads it first without them */
	struct recv_engine engine;     /* a copy: removing the table later
					* must not pull it from under us */
	void *engine_st SV_GUARDED_BY(play_lock);
	int16_t *pullv;
	size_t pull_pos SV_GUARDED_BY(play_lock);
	size_t pull_fill SV_GUARDED_BY(play_lock);
	bool engine_warned SV_GUARDED_BY(play_lock);

	struct echo_hooks echo;
	void *echo_st;
	struct audio_tap tap;
	void *tap_st;

	/* What the next opening makes (aurecv_open_*): chosen and installed
	 * on the core thread, made on the opener's thread in between. */
	struct {
		const struct aucodec *dec;   /* a decoder state to make */
		char *dec_params;
		void *dec_st;
		int dec_err;
		const struct list *auplayl;  /* a player to open */
		void *auplay_st;
		int play_err;
	} opening;
};

namespace {

void opening_clear(struct aurecv *ar)
{
	ar->opening.dec = nullptr;
	ar->opening.dec_params = (char *)mem_deref(ar->opening.dec_params);
	ar->opening.dec_st = mem_deref(ar->opening.dec_st);
	ar->opening.dec_err = 0;
	ar->opening.auplayl = nullptr;
	ar->opening.auplay_st = mem_deref(ar->opening.auplay_st);
	ar->opening.play_err = 0;
}

void engine_release(struct aurecv *ar)
{
	if (ar->engine_on && ar->engine.free)
		ar->engine.free(ar->engine_st);
	ar->engine_on = false;
	ar->engine_st = nullptr;
	ar->pull_pos = 0;
	ar->pull_fill = 0;
}

/* Logs what the player noted since the last report (core thread). */
void notes_report(struct aurecv *ar)
{
	struct play_notes *n = &ar->notes;

	const uint32_t underruns = n->underruns.exchange(0);
	const uint64_t underrun_ms = n->underrun_ms.exchange(0);
	if (underruns)
		_info("audio_recv: underrun %llu ms\n", underrun_ms);

	if (n->away.exchange(false, std::memory_order_acquire))
		_info("audio_recv: player away %llu ms, %zu ms buffered,"
		      " %zu ms kept\n", n->away_ms.load(),
		      (size_t)n->away_before_ms.load(),
		      (size_t)n->away_kept_ms.load());

	switch (n->engine_warn.exchange(ENGINE_WARN_NONE)) {
	case ENGINE_WARN_FORMAT:
		_warning("audio_recv: engine needs S16LE playback\n");
		break;
	case ENGINE_WARN_BLOCK:
		_warning("audio_recv: engine block %u Hz/%u ch, player %u/%u\n",
			 n->block_srate.load(), n->block_ch.load(),
			 n->play_srate.load(), n->play_ch.load());
		break;
	default:
		break;
	}
}

void aurecv_destructor(void *arg)
{
	struct aurecv *ar = (struct aurecv *)arg;

	mem_deref(ar->auplay_st);
	opening_clear(ar);
	notes_report(ar);

	const uint64_t concealed = auconceal_frames(ar->conceal);
	if (concealed)
		_info("audio_recv: concealed %llu ms of underrun\n",
		      concealed * 1000 / ar->conceal_srate);
	if (ar->caught_up)
		_info("audio_recv: caught up %llu ms of delay\n", ar->caught_up);

	engine_release(ar);
	mem_deref(ar->pullv);
	mem_deref(ar->dec_st);
	mem_deref(ar->aubuf);
	mem_deref(ar->conceal);
	mem_deref(ar->sampv);
	list_flush(&ar->filtl);
	mem_deref(ar->module);
	mem_deref(ar->device);
	mem_destruct(ar);
}

uint32_t bytes_per_sec(const struct auframe *af)
{
	return (uint32_t)(sampfmt_size(af->fmt) * af->srate * af->ch);
}

/* Writes a decoded frame to the decoded-audio buffer, creating it at the
 * first frame (main lock held). */
int frame_write(struct aurecv *ar, const struct auframe *af)
{
	if (!ar->aubuf) {
		const size_t sz = sampfmt_size(ar->play_fmt);
		const size_t min_sz = sz * au_calc_nsamp(af->srate, af->ch,
							 (uint16_t)ar->cfg->buffer.min);
		const size_t max_sz = sz * au_calc_nsamp(af->srate, af->ch,
							 (uint16_t)ar->cfg->buffer.max);
		_debug("audio_recv: create audio buffer [%u - %u ms]"
		       " [%zu - %zu bytes]\n", ar->cfg->buffer.min,
		       ar->cfg->buffer.max, min_sz, max_sz);

		std::lock_guard<std::mutex> lk(ar->play_lock);
		ar->buf_min = min_sz;
		int err = svaubuf_alloc(&ar->aubuf, min_sz, max_sz);
		if (err) {
			_warning("audio_recv: aubuf alloc error (%m)\n", err);
			return err;
		}
		err = svaubuf_set_id(ar->aubuf, "aureceiver");
		if (err) {
			ar->aubuf = (struct svaubuf *)mem_deref(ar->aubuf);
			return err;
		}
	}

	int err = svaubuf_write_auframe(ar->aubuf, af);
	if (err)
		return err;

	const uint32_t bps = bytes_per_sec(af);
	if (bps >= 1000)
		ar->latency = svaubuf_cur_size(ar->aubuf) / (bps / 1000);
	return 0;
}

/* Decoder filters (last to first), then the buffer (main lock held). */
void frame_deliver(struct aurecv *ar, size_t sampc, uint64_t ts)
{
	struct auframe af;
	auframe_init(&af, ar->dec_fmt, ar->sampv, sampc, ar->dec->srate,
		     ar->dec->ch);
	af.timestamp = ts;

	for (struct le *le = ar->filtl.tail; le; le = le->prev) {
		struct aufilt_dec_st *st = (struct aufilt_dec_st *)le->data;
		if (st->af && st->af->dech && st->af->dech(st, &af))
			return;
	}
	(void)frame_write(ar, &af);
}

/* Conceals the lost packets before the current one, oldest first. What
 * of it the player already concealed while it waited is given up when it
 * is read (skip_late): the codec's concealment keeps its state following
 * the stream all the same. */
int conceal_lost(struct aurecv *ar, const uint8_t *buf, size_t len,
		 unsigned lostc, uint64_t ts)
{
	const struct aucodec *ac = ar->dec;
	const size_t room = ar->sampv_sz / sampfmt_size(ar->dec_fmt);

	for (unsigned i = 0; i < lostc; i++) {
		size_t sampc = room;
		const unsigned dist = lostc - i;
		int err;

		if (ac->plcdh)
			err = ac->plcdh(ar->dec_st, ar->dec_fmt, ar->sampv, &sampc,
					buf, len, dist);
		else
			err = ac->plch(ar->dec_st, ar->dec_fmt, ar->sampv, &sampc,
				       dist == 1 ? buf : nullptr,
				       dist == 1 ? len : 0);
		if (err) {
			_warning("audio_recv: %s codec PLC error: %m\n",
				 ac->name, err);
			return err;
		}
		frame_deliver(ar, sampc, ts);
	}
	return 0;
}

void note_block(struct play_notes *n, uint32_t srate, uint8_t ch,
		const struct auframe *af)
{
	n->block_srate = srate;
	n->block_ch = ch;
	n->play_srate = af->srate;
	n->play_ch = af->ch;
	n->engine_warn = ENGINE_WARN_BLOCK;
}

/* The player's frame from the receive engine (player lock taken). */
void pull_engine(struct aurecv *ar, struct auframe *af)
{
	std::lock_guard<std::mutex> lk(ar->play_lock);

	if (!ar->engine_on) {
		auframe_mute(af);
		return;
	}
	if (af->fmt != SAMPFMT_S16LE) {
		if (!ar->engine_warned)
			ar->notes.engine_warn = ENGINE_WARN_FORMAT;
		ar->engine_warned = true;
		auframe_mute(af);
		return;
	}

	int16_t *out = (int16_t *)af->sampv;
	size_t pos = 0;
	while (pos < af->sampc) {
		if (ar->pull_pos >= ar->pull_fill) {
			size_t n = PULL_SAMPC;
			uint32_t srate = 0;
			uint8_t ch = 0;
			const int err = ar->engine.get(ar->engine_st, ar->pullv,
						       &n, &srate, &ch);
			if (err || !n || n > PULL_SAMPC ||
			    (af->srate && srate != af->srate) ||
			    (af->ch && ch != af->ch)) {
				if (!ar->engine_warned)
					note_block(&ar->notes, srate, ch, af);
				ar->engine_warned = true;
				memset(out + pos, 0,
				       (af->sampc - pos) * sizeof(int16_t));
				return;
			}
			ar->pull_pos = 0;
			ar->pull_fill = n;
		}
		size_t k = ar->pull_fill - ar->pull_pos;
		if (k > af->sampc - pos)
			k = af->sampc - pos;
		memcpy(out + pos, ar->pullv + ar->pull_pos, k * sizeof(int16_t));
		pos += k;
		ar->pull_pos += k;
	}

	if (ar->engine.delay_ms) {
		const int delay = ar->engine.delay_ms(ar->engine_st);
		ar->latency = delay > 0 ? (uint64_t)delay : 0;
	}
}

uint32_t bytes_to_ms(size_t bytes, uint32_t bps)
{
	return bps >= 1000 ? (uint32_t)(bytes / (bps / 1000)) : 0;
}

/* After the player was away: drop whole frames down to one frame plus
 * twice the buffer minimum (player lock held). */
void away_trim(struct aurecv *ar, struct auframe *af, uint64_t elapsed,
	       uint32_t bps)
{
	const size_t keep = auframe_size(af) + 2 * ar->buf_min;
	const size_t before = svaubuf_cur_size(ar->aubuf);

	while (svaubuf_cur_size(ar->aubuf) > keep)
		svaubuf_read_auframe(ar->aubuf, af);

	/* What the pause left over is dealt with here, not as late audio. */
	ar->late_owed = 0;

	struct play_notes *n = &ar->notes;
	n->away_ms = elapsed;
	n->away_before_ms = bytes_to_ms(before, bps);
	n->away_kept_ms = bytes_to_ms(svaubuf_cur_size(ar->aubuf), bps);
	n->away.store(true, std::memory_order_release);
}

int32_t frame_peak(const struct auframe *af)
{
	const int16_t *s = (const int16_t *)af->sampv;
	int32_t peak = 0;
	for (size_t i = 0; i < af->sampc; i++) {
		const int32_t v = s[i] < 0 ? -(int32_t)s[i] : s[i];
		if (v > peak)
			peak = v;
	}
	return peak;
}

/* A delay that stays above the buffer minimum for 2 s is caught up by
 * dropping quiet frames, at most one every 40 ms: the delay is what the
 * buffer holds after the read plus the frame just read, so that a frame
 * more than the minimum, left over from an underrun that the player
 * concealed before the late audio came, drains too. */
void catch_up(struct aurecv *ar, struct auframe *af, uint64_t now)
{
	const int32_t peak = frame_peak(af);
	if (!ar->peak_floor || peak < ar->peak_floor)
		ar->peak_floor = peak > 1 ? peak : 1;
	else
		ar->peak_floor += ar->peak_floor / 256 + 1;
	const bool quiet = peak < QUIET_PEAK || peak <= 2 * ar->peak_floor;

	const size_t fill = svaubuf_cur_size(ar->aubuf);
	if (fill + auframe_size(af) <= ar->buf_min) {
		ar->above_since = 0;
		return;
	}
	if (!ar->above_since) {
		ar->above_since = now;
		return;
	}
	if (now - ar->above_since < CATCHUP_AFTER_MS ||
	    now - ar->last_drop < CATCHUP_GAP_MS || !quiet)
		return;

	if (svaubuf_read_auframe_ur(ar->aubuf, af))
		auframe_mute(af);
	ar->last_drop = now;
	const uint64_t div = (uint64_t)af->srate * (af->ch ? af->ch : 1);
	const uint32_t dropped = div ? (uint32_t)(af->sampc * 1000 / div) : 0;
	ar->caught_up += dropped;
	ar->win.caught_up_ms += dropped;
}

/* The first good frame after an underrun: the audio that arrives after
 * the player concealed its time is late, and played now it would keep
 * the wait in the delay for good. As much of it as the player concealed
 * is given up at once, oldest first, while the buffer keeps what a
 * punctual packet leaves after a pull: the frame read is replaced by the
 * next, quiet or not (the listener heard the concealment in its place).
 * Counted as caught up. */
void skip_late(struct aurecv *ar, struct auframe *af)
{
	const size_t frame = auframe_size(af);
	const size_t keep = ar->buf_min > frame ? ar->buf_min - frame : 0;
	const uint64_t div = (uint64_t)af->srate * (af->ch ? af->ch : 1);
	while (frame && ar->late_owed >= frame &&
	       svaubuf_cur_size(ar->aubuf) >= frame + keep) {
		svaubuf_read_auframe(ar->aubuf, af);
		ar->late_owed -= frame;
		const uint32_t ms = div ? (uint32_t)(af->sampc * 1000 / div) : 0;
		ar->caught_up += ms;
		ar->win.caught_up_ms += ms;
	}
	ar->late_owed = 0;
}

void conceal(struct aurecv *ar, struct auframe *af, bool away, bool ur)
{
	if (!ar->conceal || ar->conceal_srate != af->srate ||
	    ar->conceal_ch != af->ch) {
		/* Allocating here is the pull's only allocation: when the
		 * played format changes. */
		ar->conceal = (struct auconceal *)mem_deref(ar->conceal);
		(void)auconceal_alloc(&ar->conceal, af->srate, af->ch);
		ar->conceal_srate = af->srate;
		ar->conceal_ch = af->ch;
	}
	if (!ar->conceal)
		return;
	if (away)
		auconceal_restart(ar->conceal);
	if (ur)
		auconceal_fill(ar->conceal, (int16_t *)af->sampv, af->sampc);
	else
		auconceal_good(ar->conceal, (int16_t *)af->sampv, af->sampc);
}

/* The player's frame from the decoded-audio buffer. The pull only tries
 * the player lock: the player's thread never waits for the core thread. */
void pull_decoded(struct aurecv *ar, struct auframe *af)
{
	std::unique_lock<std::mutex> lk(ar->play_lock, std::try_to_lock);
	if (!lk.owns_lock() || !ar->aubuf) {
		auframe_mute(af);
		return;
	}

	const uint64_t now = media_ms();
	const bool away = ar->last_pull && now - ar->last_pull > AWAY_MS;
	const uint32_t bps = bytes_per_sec(af);

	if (away)
		away_trim(ar, af, now - ar->last_pull, bps);
	ar->last_pull = now;

	const bool ur = svaubuf_read_auframe_ur(ar->aubuf, af);
	const bool s16 = af->fmt == SAMPFMT_S16LE;

	if (s16 && !ur)
		catch_up(ar, af, now);

	if (ur) {
		ar->above_since = 0;
		if (!ar->underrun_since)
			ar->underrun_since = now;
		ar->late_owed += auframe_size(af);
	}
	else if (ar->underrun_since) {
		skip_late(ar, af);
		const uint64_t ms = now - ar->underrun_since;
		ar->notes.underrun_ms += ms;
		++ar->notes.underruns;
		++ar->win.underruns;
		ar->win.underrun_ms += (uint32_t)ms;
		ar->underrun_since = 0;
	}

	if (bps >= 1000) {
		const uint32_t ms = bytes_to_ms(svaubuf_cur_size(ar->aubuf), bps);
		if (ms < ar->win.min_ms)
			ar->win.min_ms = ms;
		if (ms > ar->win.max_ms)
			ar->win.max_ms = ms;
	}

	if (s16)
		conceal(ar, af, away, ur);
}

void pull(struct aurecv *ar, struct auframe *af)
{
	if (ar->engine_on)
		pull_engine(ar, af);
	else
		pull_decoded(ar, af);
}

void write_handler(struct auframe *af, void *arg)
{
	struct aurecv *ar = (struct aurecv *)arg;

	if (!ar->first_pull_done) {
		const enum sample_fmt fmt = af->fmt;
		const uint32_t srate = af->srate;
		const uint8_t ch = af->ch;

		pull(ar, af);
		if ((srate && srate != af->srate) || (ch && ch != af->ch))
			_warning("audio_recv: srate/ch of frame %u/%u vs player"
				 " %u/%u. Use module auresamp!\n", af->srate,
				 af->ch, srate, ch);
		if (fmt != af->fmt)
			_warning("audio_recv: invalid sample formats (%s -> %s)."
				 " %s\n", sampfmt_name(fmt),
				 sampfmt_name(af->fmt),
				 fmt == SAMPFMT_S16LE ? "Use module auconv!" : "");
		ar->first_pull_done = true;
	}
	else {
		pull(ar, af);
	}

	if (ar->echo.play)
		ar->echo.play(ar->echo_st, af);
	if (ar->tap.play_frame)
		ar->tap.play_frame(ar->tap_st, af);
}

int name_set(char **namep, const char *name)
{
	char *copy = nullptr;
	if (name) {
		int err = str_dup(&copy, name);
		if (err)
			return err;
	}
	mem_deref(*namep);
	*namep = copy;
	return 0;
}

void window_reset(struct rx_window *w)
{
	*w = rx_window{};
	w->min_ms = UINT32_MAX;
}

} // namespace

void audio_set_recv_engine(const struct recv_engine *re)
{
	engine_table = re ? *re : recv_engine{};
}

int aurecv_alloc(struct aurecv **arp, const struct config_audio *cfg,
		 size_t sampc, uint32_t ptime)
{
	if (!arp || !cfg)
		return EINVAL;

	struct aurecv *ar = mem_new<struct aurecv>(aurecv_destructor);
	if (!ar)
		return ENOMEM;

	ar->cfg = cfg;
	ar->dec_fmt = (enum sample_fmt)cfg->dec_fmt;
	ar->play_fmt = (enum sample_fmt)cfg->play_fmt;
	ar->sampv_sz = sampfmt_size(ar->dec_fmt) * sampc;
	ar->sampv = mem_zalloc(ar->sampv_sz ? ar->sampv_sz : 1, nullptr);
	ar->ptime_us = ptime * 1000;
	ar->pt = -1;
	window_reset(&ar->win);

	const int err = !ar->sampv ? ENOMEM : (!ar->sampv_sz ? EINVAL : 0);
	if (err) {
		mem_deref(ar);
		return err;
	}

	*arp = ar;
	return 0;
}

void aurecv_receive(struct aurecv *ar, const struct rtp_header *hdr,
		    struct mbuf *mb, unsigned lostc)
{
	if (!ar || !hdr || !mb)
		return;

	notes_report(ar);
	std::lock_guard<std::mutex> lk(ar->lock);
	if (hdr->pt != ar->pt)
		return;

	if (!ar->ts_set) {
		ar->ts_set = true;
		ar->ts_last = hdr->ts;
	}
	const int wrap = timestamp_wrap(hdr->ts, ar->ts_last);
	if (wrap < 0)
		_warning("audio_recv: rtp timestamp wraps backwards"
			 " (delta = %d) -- discard\n",
			 (int32_t)(ar->ts_last - hdr->ts));
	ar->ts_last = hdr->ts;
	if (wrap > 0)
		++ar->ts_wraps;
	else if (wrap < 0 && ar->ts_wraps)
		--ar->ts_wraps;

	if (ar->engine_on) {
		std::lock_guard<std::mutex> plk(ar->play_lock);
		(void)ar->engine.insert(ar->engine_st, hdr, mbuf_buf(mb),
					mbuf_get_left(mb));
		return;
	}
	/* Until the opening made the decoder's state, packets are dropped. */
	if (wrap < 0 || !ar->dec || (ar->dec->decupdh && !ar->dec_st))
		return;

	const struct aucodec *ac = ar->dec;
	const uint8_t *buf = mbuf_buf(mb);
	const size_t len = mbuf_get_left(mb);
	/* The timestamp of an extended series, so that a wrap of the 32-bit
	 * RTP timestamp does not reorder the buffered audio. */
	const uint64_t ext = ((uint64_t)ar->ts_wraps << 32) | hdr->ts;
	const uint64_t ts = ext * 1000000 / ac->crate;

	if (lostc && (ac->plch || ac->plcdh) &&
	    conceal_lost(ar, buf, len, lostc, ts))
		return;

	size_t sampc = 0;
	if (len) {
		sampc = ar->sampv_sz / sampfmt_size(ar->dec_fmt);
		int err = ac->dech(ar->dec_st, ar->dec_fmt, ar->sampv, &sampc,
				   hdr->m, buf, len);
		if (err) {
			_warning("audio_recv: %s codec decode %zu bytes: %m\n",
				 ac->name, len, err);
			return;
		}
	}
	frame_deliver(ar, sampc, ts);
}

int aurecv_decoder_choose(struct aurecv *ar, const struct aucodec *ac, int pt,
			  const char *params)
{
	if (!ar || !ac)
		return EINVAL;

	_info("audio_recv: Set audio decoder: %s %uHz %dch\n", ac->name,
	      ac->srate, ac->ch);

	std::lock_guard<std::mutex> lk(ar->lock);
	if (ac != ar->dec) {
		ar->dec = ac;
		ar->dec_st = mem_deref(ar->dec_st);
	}
	ar->opening.dec = nullptr;
	ar->opening.dec_params = (char *)mem_deref(ar->opening.dec_params);
	if (ac->decupdh && ar->dec_st) {
		int err = ac->decupdh(&ar->dec_st, ac, params);
		if (err) {
			_warning("audio_recv: alloc decoder: %m\n", err);
			return err;
		}
	}
	else if (ac->decupdh) {
		ar->opening.dec = ac;
		if (params && str_dup(&ar->opening.dec_params, params))
			return ENOMEM;
	}
	ar->pt = pt;

	std::lock_guard<std::mutex> plk(ar->play_lock);
	engine_release(ar);
	if (!engine_table.alloc)
		return 0;

	if (!ar->pullv)
		ar->pullv = (int16_t *)mem_zalloc(PULL_SAMPC * sizeof(int16_t),
						  nullptr);
	void *st = nullptr;
	if (ar->pullv && !engine_table.alloc(&st, ac, (uint8_t)pt,
					     engine_table.arg)) {
		ar->engine = engine_table;
		ar->engine_st = st;
		ar->engine_on = true;
		ar->engine_warned = false;
	}
	else {
		_warning("audio_recv: receive engine unavailable\n");
	}
	return 0;
}

int aurecv_decoder_set(struct aurecv *ar, const struct aucodec *ac, int pt,
		       const char *params)
{
	int err = aurecv_decoder_choose(ar, ac, pt, params);
	if (err || !ar->opening.dec)
		return err;
	aurecv_open_run(ar);
	return aurecv_open_install(ar);
}

void aurecv_player_choose(struct aurecv *ar, const struct list *auplayl)
{
	if (!ar)
		return;

	const struct aucodec *dec = aurecv_codec(ar);
	if (!dec || ar->auplay_st || list_isempty(auplayl))
		return;

	struct auplay_prm prm;
	prm.srate = ar->cfg->srate_play ? ar->cfg->srate_play : dec->srate;
	prm.ch = ar->cfg->channels_play ? (uint8_t)ar->cfg->channels_play
					: dec->ch;
	prm.ptime = ar->ptime_us / 1000;
	prm.fmt = ar->play_fmt;
	ar->auplay_prm = prm;
	ar->first_pull_done = false;
	ar->opening.auplayl = auplayl;
}

int aurecv_start_player(struct aurecv *ar, const struct list *auplayl)
{
	aurecv_player_choose(ar, auplayl);
	if (!ar || !ar->opening.auplayl)
		return 0;
	aurecv_open_run(ar);
	return aurecv_open_install(ar);
}

bool aurecv_open_pending(const struct aurecv *ar)
{
	return ar && (ar->opening.dec || ar->opening.auplayl);
}

void aurecv_open_run(struct aurecv *ar)
{
	if (!ar)
		return;

	const struct aucodec *ac = ar->opening.dec;
	if (ac)
		ar->opening.dec_err = ac->decupdh(&ar->opening.dec_st, ac,
						  ar->opening.dec_params);

	if (ar->opening.auplayl) {
		struct auplay_prm prm = ar->auplay_prm;
		ar->opening.play_err = auplay_alloc(&ar->opening.auplay_st,
						    ar->opening.auplayl,
						    ar->module, &prm, ar->device,
						    write_handler, ar);
	}
}

int aurecv_open_install(struct aurecv *ar)
{
	if (!ar)
		return 0;

	int err = 0;
	if (ar->opening.dec) {
		std::lock_guard<std::mutex> lk(ar->lock);
		if (ar->opening.dec_err || !ar->opening.dec_st) {
			err = ar->opening.dec_err ? ar->opening.dec_err : ENOMEM;
			_warning("audio_recv: alloc decoder: %m\n", err);
		}
		else if (ar->dec == ar->opening.dec && !ar->dec_st) {
			ar->dec_st = ar->opening.dec_st;
			ar->opening.dec_st = nullptr;
		}
	}

	if (ar->opening.auplayl) {
		const int perr = ar->opening.play_err;
		if (perr) {
			_warning("audio_recv: start_player failed (%s.%s): %m\n",
				 ar->module, ar->device, perr);
			err = err ? err : perr;
		}
		else {
			ar->auplay_st = ar->opening.auplay_st;
			ar->opening.auplay_st = nullptr;
			ar->auplay = auplay_find(ar->opening.auplayl, ar->module);
			_info("audio_recv: player started with sample format"
			      " %s\n", sampfmt_name(ar->play_fmt));
		}
	}
	opening_clear(ar);
	return err;
}

void aurecv_stop(struct aurecv *ar)
{
	if (!ar)
		return;
	aurecv_stop_auplay(ar);
	std::lock_guard<std::mutex> lk(ar->lock);
	ar->dec = nullptr;
}

void aurecv_stop_auplay(struct aurecv *ar)
{
	if (!ar)
		return;
	ar->auplay_st = mem_deref(ar->auplay_st);
}

void aurecv_flush(struct aurecv *ar)
{
	if (!ar)
		return;

	std::lock_guard<std::mutex> lk(ar->lock);
	svaubuf_flush(ar->aubuf);
	{
		std::lock_guard<std::mutex> plk(ar->play_lock);
		if (ar->engine_on && ar->engine.flush)
			ar->engine.flush(ar->engine_st);
		ar->pull_pos = 0;
		ar->pull_fill = 0;
	}
	list_flush(&ar->filtl);
}

void aurecv_reset(struct aurecv *ar)
{
	if (!ar)
		return;
	std::lock_guard<std::mutex> lk(ar->lock);
	ar->ts_set = false;
	ar->ts_wraps = 0;
	svaubuf_flush(ar->aubuf);
}

void aurecv_window(struct aurecv *ar, struct rx_window *w)
{
	if (!w)
		return;
	*w = rx_window{};
	if (!ar)
		return;

	notes_report(ar);
	std::lock_guard<std::mutex> plk(ar->play_lock);
	*w = ar->win;
	if (w->min_ms == UINT32_MAX)
		w->min_ms = 0;
	window_reset(&ar->win);
}

uint64_t aurecv_latency(const struct aurecv *ar)
{
	return ar ? ar->latency.load() : 0;
}

const struct aucodec *aurecv_codec(const struct aurecv *ar)
{
	if (!ar)
		return nullptr;
	std::lock_guard<std::mutex> lk(ar->lock);
	return ar->dec;
}

int aurecv_payload_type(const struct aurecv *ar)
{
	if (!ar)
		return -1;
	std::lock_guard<std::mutex> lk(ar->lock);
	return ar->pt;
}

void *aurecv_engine_state(const struct aurecv *ar)
{
	return ar && ar->engine_on ? ar->engine_st : nullptr;
}

int aurecv_set_module(struct aurecv *ar, const char *mod)
{
	return ar ? name_set(&ar->module, mod) : EINVAL;
}

int aurecv_set_device(struct aurecv *ar, const char *dev)
{
	return ar ? name_set(&ar->device, dev) : EINVAL;
}

const char *aurecv_player_module(const struct aurecv *ar)
{
	return ar ? ar->module : nullptr;
}

const char *aurecv_player_device(const struct aurecv *ar)
{
	return ar ? ar->device : nullptr;
}

int aurecv_filt_append(struct aurecv *ar, struct aufilt_dec_st *st)
{
	if (!ar || !st)
		return EINVAL;
	std::lock_guard<std::mutex> lk(ar->lock);
	list_append(&ar->filtl, &st->le, st);
	return 0;
}

bool aurecv_filt_empty(const struct aurecv *ar)
{
	if (!ar)
		return false;
	std::lock_guard<std::mutex> lk(ar->lock);
	return list_isempty(&ar->filtl);
}

bool aurecv_player_started(const struct aurecv *ar)
{
	return ar && ar->auplay_st;
}

void aurecv_set_echo(struct aurecv *ar, const struct echo_hooks *eh,
		     void *state)
{
	if (!ar)
		return;
	ar->echo = eh ? *eh : echo_hooks{};
	ar->echo_st = state;
}

void aurecv_set_tap(struct aurecv *ar, const struct audio_tap *tap,
		    void *state)
{
	if (!ar)
		return;
	ar->tap = tap ? *tap : audio_tap{};
	ar->tap_st = state;
}

int aurecv_print_pipeline(struct re_printf *pf, const struct aurecv *ar)
{
	if (!ar)
		return 0;

	int err = re_hprintf(pf, "audio rx pipeline:  %10s",
			     ar->auplay ? ar->auplay->name : "(play)");
	err |= re_hprintf(pf, " <--- aubuf");

	std::lock_guard<std::mutex> lk(ar->lock);
	struct le *le;
	LIST_FOREACH(&ar->filtl, le) {
		const struct aufilt_dec_st *st =
			(const struct aufilt_dec_st *)le->data;
		if (st->af->dech)
			err |= re_hprintf(pf, " <--- %s", st->af->name);
	}
	err |= re_hprintf(pf, " <--- %s", ar->dec ? ar->dec->name : "(decoder)");
	return err;
}
