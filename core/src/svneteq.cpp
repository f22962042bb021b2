// The receive engine: packets go into the packet buffer as they arrive;
// every pull of 10 ms takes decoded audio from the sync buffer and, when
// that runs short, decides what comes next: the packet due now (decoded
// normally, or shortened or lengthened by a pitch period when the playout
// delay drifts from its target), the FEC copy of a lost packet, or
// concealment. A gap before a later packet is concealed in the lost
// packet's place; an empty buffer is concealed without using up media
// time, so that a late packet still plays, and is counted against a gap
// that turns out to follow it.
#include "svneteq.h"

#include "svneteq_int.h"
#include "rtpseq.h"
#include "svassert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t PT_MAX = 128;
constexpr size_t SYNC_MAX = 8192;
constexpr size_t BLOCK_MAX = 480;           /* 10 ms at 48 kHz */
constexpr uint32_t START_RATE = 48000;

/* The playout delay may sit this far above its target before it is
 * shortened; below the target it is lengthened at once, since the target
 * is already the least delay that keeps up with the jitter. */
constexpr double ACCEL_ABOVE_MS = 15.0;

/* Concealment louder than this counts as concealed speech. */
constexpr double SPEECH_RMS = 100.0;
/* Concealment runs at least this long are interruptions. */
constexpr uint64_t INTERRUPTION_MS = 150;

/* Counters of one statistics window. */
struct nq_window {
	uint64_t output;
	uint64_t expand;
	uint64_t speech_expand;
	uint64_t accel;
	uint64_t preempt;
	uint64_t fec;
};

uint64_t mono_clock(void *arg)
{
	(void)arg;
	return mono_ms();
}

bool ts_before(uint32_t a, uint32_t b)
{
	return (int32_t)(a - b) < 0;
}

} // namespace

struct svneteq {
	std::mutex *lock;
	struct svneteq_config cfg;
	svneteq_clock_h *clockh;
	void *clock_arg;
	struct nq_dec *decv[PT_MAX];

	struct nq_pbuf pbuf;
	struct nq_delay delay;
	struct nq_expand expand;

	/* stream */
	bool ssrc_known;
	uint32_t ssrc;
	struct rtpseq numbering;   /* of the packets inserted */
	bool playing;              /* playout has started */
	bool first_seen;
	uint64_t first_arrival_ms;
	uint32_t play_ts;          /* media time of the next decoded sample */
	bool seq_known;
	uint16_t last_seq;
	bool last_dtx;
	struct nq_dec *cur;        /* decoder of the last packet */
	uint32_t fs;               /* output rate */

	/* concealment */
	bool concealing;
	uint64_t run_samples;
	uint64_t owed;             /* concealed with no media time used */
	bool need_merge;

	/* sync buffer: decoded audio not yet played */
	int16_t sync[SYNC_MAX];
	size_t rd, wr;

	/* the last pulled block, kept when the caller's buffer was short */
	int16_t outv[BLOCK_MAX];
	size_t outc;
	uint32_t out_rate;
	bool pending;

	/* statistics */
	struct nq_window win;
	uint64_t concealed;
	uint64_t events;
	uint64_t received;
	uint64_t fec_packets;
	uint64_t discarded;
	uint64_t accel_removed;
	uint64_t decel_inserted;
	int32_t interruptions;
	uint64_t interruption_ms;
	double delay_sum;
	uint64_t delay_samples;
};

namespace {

void destructor(void *arg)
{
	struct svneteq *nq = (struct svneteq *)arg;
	nq_pbuf_flush(&nq->pbuf);
	for (struct nq_dec *&d : nq->decv)
		d = (struct nq_dec *)mem_deref(d);
	delete nq->lock;
}

/* The sync buffer's indices: nothing read beyond what was written, and
 * nothing written beyond its end. */
bool sync_sane(const struct svneteq *nq)
{
	return nq->rd <= nq->wr && nq->wr <= SYNC_MAX;
}

size_t sync_avail(const struct svneteq *nq)
{
	SV_ASSERT(sync_sane(nq));
	return nq->wr - nq->rd;
}

/* Moves the unplayed audio to the front so that n more samples fit. */
void sync_make_room(struct svneteq *nq)
{
	const size_t n = sync_avail(nq);
	memmove(nq->sync, nq->sync + nq->rd, n * sizeof(nq->sync[0]));
	nq->rd = 0;
	nq->wr = n;
}

double samples_ms(const struct svneteq *nq, uint64_t n)
{
	return nq->fs ? (double)n * 1000.0 / nq->fs : 0.0;
}

uint32_t pkt_rate(const struct svneteq *nq, const struct nq_pkt *pkt)
{
	return nq_codec_srate(nq_dec_codec(nq->decv[pkt->pt]));
}

/* Audio buffered ahead of the playout, in ms. */
double level_ms(const struct svneteq *nq)
{
	if (!nq->playing) {
		const struct nq_pkt *first = nq_pbuf_peek(&nq->pbuf);
		return first ? nq_pbuf_span(&nq->pbuf, first->ts) * 1000.0 /
			       pkt_rate(nq, first) : 0.0;
	}
	return samples_ms(nq, sync_avail(nq) +
			  nq_pbuf_span(&nq->pbuf, nq->play_ts));
}

void end_concealment(struct svneteq *nq)
{
	if (!nq->concealing)
		return;
	const uint64_t ms = (uint64_t)samples_ms(nq, nq->run_samples);
	if (ms >= INTERRUPTION_MS) {
		++nq->interruptions;
		nq->interruption_ms += ms;
	}
	nq->concealing = false;
	nq->run_samples = 0;
}

/* Back to buffering before playout: after a flush, a new source or an
 * overflowing buffer. */
void restart(struct svneteq *nq)
{
	nq_pbuf_flush(&nq->pbuf);
	end_concealment(nq);
	nq->playing = false;
	nq->first_seen = false;
	nq->owed = 0;
	nq->need_merge = false;
	nq->rd = nq->wr = 0;
	nq_expand_reset(&nq->expand);
}

/* A new source, or a sender that restarted its numbering: what is
 * buffered goes, and the delay is learnt again from the new packets. */
void source_start_over(struct svneteq *nq)
{
	nq->discarded += nq_pbuf_primaries(&nq->pbuf);
	restart(nq);
	nq->seq_known = false;
	nq->last_dtx = false;
	nq_delay_reset(&nq->delay);
}

void count_concealment(struct svneteq *nq, const int16_t *x, size_t n)
{
	double e = 0;
	for (size_t i = 0; i < n; i++)
		e += (double)x[i] * x[i];

	nq->concealed += n;
	nq->win.expand += n;
	if (n && std::sqrt(e / (double)n) >= SPEECH_RMS)
		nq->win.speech_expand += n;
	if (!nq->concealing) {
		nq->concealing = true;
		++nq->events;
	}
	nq->run_samples += n;
}

/* Produces at least n samples of concealment (the codec's own, else the
 * engine's; comfort noise when the sender paused on purpose) and moves
 * the media time on by use samples. */
int conceal(struct svneteq *nq, size_t n, size_t use, bool cng)
{
	sync_make_room(nq);
	int16_t *out = nq->sync + nq->wr;

	if (nq->cur && nq_dec_has_plc(nq->cur)) {
		const size_t step = nq->fs / 400;
		n = (n + step - 1) / step * step;
		const int err = nq_dec_plc(nq->cur, out, n);
		if (err)
			return err;
	}
	else if (nq->cur) {
		nq_expand_run(&nq->expand, out, n);
		nq->need_merge = true;
	}
	else {
		memset(out, 0, n * sizeof(*out));
	}

	SV_ASSERT(n <= SYNC_MAX - nq->wr);
	nq->wr += n;
	nq->play_ts += (uint32_t)use;
	if (!cng)
		count_concealment(nq, out, n);
	return 0;
}

/* Shortens or lengthens the buffered audio by a pitch period when the
 * playout delay has left its band around the target. */
void stretch(struct svneteq *nq)
{
	const double target = nq_delay_target(&nq->delay);
	const double delay = nq_delay_filtered(&nq->delay);
	const size_t avail = sync_avail(nq);
	int16_t *x = nq->sync + nq->rd;

	if (!nq_delay_known(&nq->delay))
		return;

	double hi = target + ACCEL_ABOVE_MS;
	double lo = target;
	if (nq->cfg.max_delay_ms && hi > nq->cfg.max_delay_ms)
		hi = nq->cfg.max_delay_ms;
	if (lo < nq->cfg.min_delay_ms)
		lo = nq->cfg.min_delay_ms;

	if (delay > hi && level_ms(nq) > target) {
		const size_t removed = nq_accelerate(x, avail, nq->fs);
		SV_ASSERT(removed <= avail);
		nq->wr -= removed;
		nq->accel_removed += removed;
		nq->win.accel += removed;
		nq_delay_shift(&nq->delay, -samples_ms(nq, removed));
	}
	else if (delay < lo &&
		 avail + nq->fs / 100 <= SYNC_MAX - nq->rd) {
		const size_t added = nq_preemptive(x, avail, nq->fs);
		SV_ASSERT(added <= SYNC_MAX - nq->wr);
		nq->wr += added;
		nq->decel_inserted += added;
		nq->win.preempt += added;
		nq_delay_shift(&nq->delay, samples_ms(nq, added));
	}
}

int decode_next(struct svneteq *nq, uint64_t now)
{
	struct nq_pkt pk;
	nq_pbuf_pop(&nq->pbuf, &pk);
	struct nq_dec *dec = nq->decv[pk.pt];

	const uint32_t rate = pkt_rate(nq, &pk);
	if (rate != nq->fs) {
		/* another codec: what is left at the old rate can't be
		 * mixed into the new one */
		nq->fs = rate;
		nq->rd = nq->wr = 0;
		nq->need_merge = false;
		nq_expand_reset(&nq->expand);
	}

	sync_make_room(nq);
	const double ahead_ms = samples_ms(nq, sync_avail(nq));
	int16_t *out = nq->sync + nq->wr;
	const int n = nq_dec_decode(dec, pk.data, pk.len, pk.fec, pk.dur, out,
				    SYNC_MAX - nq->wr);
	mem_deref(pk.data);

	nq->cur = dec;
	nq->last_seq = pk.seq;
	nq->seq_known = true;
	nq->last_dtx = pk.dtx;
	nq->owed = 0;

	if (n <= 0) {
		/* undecodable: its place is concealed like a loss */
		return conceal(nq, pk.dur, pk.dur, false);
	}

	end_concealment(nq);
	if (nq->need_merge) {
		int16_t tail[BLOCK_MAX];
		const size_t m = std::min((size_t)n, (size_t)nq->fs / 200);
		nq_expand_run(&nq->expand, tail, m);
		nq_crossfade(tail, out, m);
		nq->need_merge = false;
	}
	nq_expand_reset(&nq->expand);

	nq->wr += (size_t)n;
	nq->play_ts = pk.ts + pk.dur;
	if (pk.fec)
		nq->win.fec += (uint64_t)n;

	nq->delay_sum += ((double)(now - pk.arrival_ms) + ahead_ms) * n;
	nq->delay_samples += (uint64_t)n;

	stretch(nq);
	return 0;
}

/* One decision: what fills the sync buffer next. */
int step(struct svneteq *nq, uint64_t now)
{
	const size_t block = nq->fs / 100;
	nq->discarded += nq_pbuf_drop_before(&nq->pbuf, nq->play_ts);

	const struct nq_pkt *pk = nq_pbuf_peek(&nq->pbuf);
	if (pk && pk->ts == nq->play_ts)
		return decode_next(nq, now);

	if (!pk) {
		/* Nothing there: conceal, keeping the media time, so that a
		 * late packet still plays. */
		const size_t before = sync_avail(nq);
		const int err = conceal(nq, block, 0, nq->last_dtx);
		nq->owed += sync_avail(nq) - before;
		return err;
	}

	const uint32_t gap = pk->ts - nq->play_ts;
	if (nq->owed) {
		/* What was concealed while the buffer was empty stood in for
		 * the packets that turn out to be missing. */
		const uint64_t skip = std::min<uint64_t>(gap, nq->owed);
		nq->play_ts += (uint32_t)skip;
		nq->owed -= skip;
		return 0;
	}

	/* A later packet is here and the one due is not: lost, or, when
	 * the sequence numbers run on, a pause of the sender. */
	const bool pause = nq->last_dtx ||
		(nq->seq_known && pk->seq == (uint16_t)(nq->last_seq + 1));
	const size_t n = std::min<size_t>(gap, block);
	return conceal(nq, n, n, pause);
}

/* The next 10 ms block into nq->outv. */
int pull(struct svneteq *nq)
{
	const uint64_t now = nq->clockh(nq->clock_arg);

	if (!nq->playing) {
		const struct nq_pkt *first = nq_pbuf_peek(&nq->pbuf);
		const int32_t target = nq_delay_target(&nq->delay);
		bool start = false;
		if (first) {
			const uint32_t rate = pkt_rate(nq, first);
			const double pkt_ms = first->dur * 1000.0 / rate;
			start = level_ms(nq) >= target ||
				(double)(now - nq->first_arrival_ms) >=
				target - pkt_ms;
			if (start) {
				nq->playing = true;
				nq->play_ts = first->ts;
				nq->fs = rate;
			}
		}
		if (!start) {
			nq->outc = nq->fs / 100;
			nq->out_rate = nq->fs;
			memset(nq->outv, 0, nq->outc * sizeof(nq->outv[0]));
			return 0;
		}
	}

	while (sync_avail(nq) < nq->fs / 100) {
		const int err = step(nq, now);
		if (err)
			return err;
	}

	nq->outc = nq->fs / 100;
	nq->out_rate = nq->fs;
	SV_ASSERT(nq->outc <= sync_avail(nq));
	memcpy(nq->outv, nq->sync + nq->rd, nq->outc * sizeof(nq->outv[0]));
	nq->rd += nq->outc;
	if (!nq->concealing)
		nq_expand_history(&nq->expand, nq->outv, nq->outc, nq->fs);

	nq->received += nq->outc;
	nq->win.output += nq->outc;
	return 0;
}

/* The arrival of a packet's own frame: the delay manager learns its
 * arrival delay and, while playing, how far ahead of its playout it came. */
void arrival(struct svneteq *nq, const struct nq_pkt *pkt)
{
	const uint32_t rate = pkt_rate(nq, pkt);
	const double delay = nq_delay_arrival(&nq->delay, pkt->ts, rate,
					      pkt->arrival_ms,
					      (int32_t)(pkt->dur * 1000 / rate));
	if (!nq->playing || rate != nq->fs)
		return;

	const double ahead = (double)sync_avail(nq) +
			     (double)(int32_t)(pkt->ts + pkt->dur -
					       nq->play_ts);
	nq_delay_playout(&nq->delay, ahead * 1000.0 / rate, delay);
}

/* Whether the buffer took the frame. */
bool put(struct svneteq *nq, const struct nq_pkt *pkt)
{
	if (nq->playing && ts_before(pkt->ts, nq->play_ts)) {
		nq->discarded += !pkt->fec;
		return false;
	}

	enum nq_put res = nq_pbuf_put(&nq->pbuf, pkt);
	if (res == NQ_PUT_FULL) {
		/* Far more than any delay the engine keeps: start over. */
		nq->discarded += nq_pbuf_primaries(&nq->pbuf);
		restart(nq);
		res = nq_pbuf_put(&nq->pbuf, pkt);
	}

	if (res == NQ_PUT_DUPLICATE) {
		nq->discarded += !pkt->fec;
		return false;
	}
	if (pkt->fec)
		return true;

	if (!nq->first_seen) {
		nq->first_seen = true;
		nq->first_arrival_ms = pkt->arrival_ms;
	}
	arrival(nq, pkt);
	return true;
}

} // namespace

int svneteq_alloc(struct svneteq **nqp, const struct svneteq_config *cfg)
{
	if (!nqp || !cfg)
		return EINVAL;
	if (cfg->min_delay_ms < 0 || cfg->max_delay_ms < 0 ||
	    (cfg->max_delay_ms && cfg->min_delay_ms > cfg->max_delay_ms) ||
	    cfg->dec_complexity > 10)
		return EINVAL;
	if (cfg->dred)
		return ENOTSUP;

	struct svneteq *nq = (struct svneteq *)mem_zalloc(sizeof(*nq),
							  destructor);
	if (!nq)
		return ENOMEM;

	nq->lock = new (std::nothrow) std::mutex;
	if (!nq->lock) {
		mem_deref(nq);
		return ENOMEM;
	}
	nq->cfg = *cfg;
	nq->clockh = mono_clock;
	nq->fs = START_RATE;
	nq_delay_init(&nq->delay, cfg->min_delay_ms, cfg->max_delay_ms,
		      cfg->start_delay_ms);

	*nqp = nq;
	return 0;
}

void svneteq_free(struct svneteq *nq)
{
	mem_deref(nq);
}

void svneteq_set_clock(struct svneteq *nq, svneteq_clock_h *clockh,
		       void *arg)
{
	if (!nq)
		return;
	std::lock_guard<std::mutex> lk(*nq->lock);
	nq->clockh = clockh ? clockh : mono_clock;
	nq->clock_arg = clockh ? arg : nullptr;
}

int svneteq_register(struct svneteq *nq, uint8_t pt, const char *name,
		     uint32_t clock_rate, uint8_t channels)
{
	if (!nq || !name || pt >= PT_MAX)
		return EINVAL;

	std::lock_guard<std::mutex> lk(*nq->lock);
	enum nq_codec codec;
	int err = nq_codec_find(name, &codec);
	if (err)
		return err;

	/* Opus is sent as 2 channels in SDP and decoded as one. */
	const uint8_t ch_max = codec == NQ_OPUS ? 2 : 1;
	if (clock_rate != nq_codec_srate(codec) || channels > ch_max)
		return ENOTSUP;
	if (nq->decv[pt])
		return EEXIST;

	return nq_dec_alloc(&nq->decv[pt], codec, nq->cfg.dec_complexity);
}

int svneteq_insert(struct svneteq *nq, uint8_t pt, uint16_t seq,
		   uint32_t ts, uint32_t ssrc, bool marker,
		   const uint8_t *payload, size_t len)
{
	(void)marker;
	if (!nq || (!payload && len))
		return EINVAL;

	std::lock_guard<std::mutex> lk(*nq->lock);
	if (pt >= PT_MAX || !nq->decv[pt])
		return EBADMSG;

	struct nq_dec *dec = nq->decv[pt];
	struct nq_frame frv[2];
	size_t frc = 0;
	int err = nq_dec_parse(dec, payload, len, ts, frv, &frc);
	if (err)
		return err;

	if (nq->ssrc_known && ssrc != nq->ssrc) {
		source_start_over(nq);
		rtpseq_reset(&nq->numbering);
	}
	nq->ssrc = ssrc;
	nq->ssrc_known = true;

	switch (rtpseq_update(&nq->numbering, seq)) {
	case RTPSEQ_JUMP:
		/* Far from the numbering: left out, unless the next packet
		 * follows it. */
		++nq->discarded;
		return 0;
	case RTPSEQ_RESTART:
		source_start_over(nq);
		break;
	default:
		break;
	}

	uint8_t *data = (uint8_t *)mem_alloc(len, nullptr);
	if (!data)
		return ENOMEM;
	memcpy(data, payload, len);

	const uint64_t now = nq->clockh(nq->clock_arg);
	/* The packet's own frame goes in first: a duplicate or late packet
	 * is dropped whole, FEC copy included. */
	for (size_t i = frc; i-- > 0;) {
		const struct nq_pkt pkt = {
			frv[i].ts, frv[i].dur,
			(uint16_t)(frv[i].fec ? seq - 1 : seq), pt,
			frv[i].fec, !frv[i].fec && nq_dec_is_dtx(dec, len),
			now, data, len,
		};
		if (pkt.fec) {
			(void)put(nq, &pkt);
			continue;
		}
		if (!put(nq, &pkt))
			break;
		nq->fec_packets += frc > 1;
	}
	mem_deref(data);
	return 0;
}

int svneteq_get(struct svneteq *nq, int16_t *sampv, size_t *sampc,
		uint32_t *srate, uint8_t *ch)
{
	if (!nq || !sampv || !sampc)
		return EINVAL;

	std::lock_guard<std::mutex> lk(*nq->lock);
	if (!nq->pending) {
		const int err = pull(nq);
		if (err)
			return EIO;
	}

	if (nq->outc > *sampc) {
		nq->pending = true;
		return ENOMEM;
	}
	nq->pending = false;

	memcpy(sampv, nq->outv, nq->outc * sizeof(*sampv));
	*sampc = nq->outc;
	if (srate)
		*srate = nq->out_rate;
	if (ch)
		*ch = 1;
	return 0;
}

void svneteq_flush(struct svneteq *nq)
{
	if (!nq)
		return;
	std::lock_guard<std::mutex> lk(*nq->lock);
	restart(nq);
	rtpseq_reset(&nq->numbering);
	nq->pending = false;
}

int svneteq_stats(struct svneteq *nq, struct svneteq_stat *st)
{
	if (!nq || !st)
		return EINVAL;

	std::lock_guard<std::mutex> lk(*nq->lock);
	const double out = (double)nq->win.output;
	auto pct = [out](uint64_t n) {
		return out > 0 ? 100.0 * (double)n / out : 0.0;
	};

	st->jb_delay_ms = (int32_t)level_ms(nq);
	st->jb_target_ms = nq_delay_target(&nq->delay);
	st->expand_pct = pct(nq->win.expand);
	st->speech_expand_pct = pct(nq->win.speech_expand);
	st->accelerate_pct = pct(nq->win.accel);
	st->preemptive_pct = pct(nq->win.preempt);
	st->fec_pct = pct(nq->win.fec);
	st->concealed_samples = nq->concealed;
	st->concealment_events = nq->events;
	st->samples_received = nq->received;
	st->fec_packets = nq->fec_packets;
	st->packets_discarded = nq->discarded;
	st->accel_removed = nq->accel_removed;
	st->decel_inserted = nq->decel_inserted;
	st->interruptions = nq->interruptions;
	st->interruption_ms = (int32_t)nq->interruption_ms;
	st->mean_delay_ms = nq->delay_samples
		? nq->delay_sum / (double)nq->delay_samples : 0.0;

	nq->win = nq_window{};
	return 0;
}

int svneteq_delay_ms(const struct svneteq *nq)
{
	if (!nq)
		return 0;
	std::lock_guard<std::mutex> lk(*nq->lock);
	return (int)std::lrint(nq_delay_filtered(&nq->delay));
}
