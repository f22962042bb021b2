// What a stream plays of the RTP that reaches its port.
#include "rtpsrc.h"
#include "rtpseq.h"

namespace {

bool named_host(const struct rtpsrc *s, const struct sa *a)
{
	return sa_cmp(a, &s->expect, SA_ADDR) || sa_cmp(a, &s->sip, SA_ADDR);
}

enum rtpsrc_rank rank_of(const struct rtpsrc *s, const struct sa *a)
{
	if (sa_cmp(a, &s->expect, SA_ALL))
		return RTPSRC_RANK_SDP;
	return named_host(s, a) ? RTPSRC_RANK_NAMED : RTPSRC_RANK_OTHER;
}

/* The address playing, the locked one or the SDP's. */
bool from_taken(const struct rtpsrc *s, const struct sa *src)
{
	return (s->heard && (sa_cmp(src, &s->addr, SA_ALL) ||
			     (s->apart && sa_cmp(src, &s->lock, SA_ALL)))) ||
		sa_cmp(src, &s->expect, SA_ALL);
}

/* Whether an address that is not taken (so not the SDP's) may be learnt
 * now: any until one is heard; unless the SDP's own address was heard,
 * one on the locked one's host once the address playing is silent, and
 * at any time one on a named host where the one locked is not. */
bool learnable(const struct rtpsrc *s, const struct sa *src, uint64_t now)
{
	if (!s->heard)
		return true;
	if (s->lock_rank == RTPSRC_RANK_SDP)
		return false;
	if (sa_cmp(src, &s->lock, SA_ADDR))
		return now - s->heard_at >= RTPSRC_RELEARN_MS;
	return s->lock_rank == RTPSRC_RANK_OTHER && named_host(s, src);
}

/* Another packet of the learning: in sequence after the last one, from
 * the same address and SSRC, or the start of a new run. Beside a better
 * ranked run that has not stopped, a packet changes nothing. */
bool learnt(struct rtpsrc *s, const struct sa *src, uint32_t ssrc,
	    uint16_t seq, uint64_t now)
{
	const bool same = s->cand_n && sa_cmp(src, &s->cand, SA_ALL) &&
		ssrc == s->cand_ssrc;
	if (same && seq == (uint16_t)(s->cand_seq + 1)) {
		++s->cand_n;
	}
	else if (same || !s->cand_n ||
		 now - s->cand_at >= RTPSRC_SSRC_STOP_MS ||
		 rank_of(s, src) >= rank_of(s, &s->cand)) {
		s->cand = *src;
		s->cand_ssrc = ssrc;
		s->cand_n = 1;
	}
	else {
		return false;
	}
	s->cand_seq = seq;
	s->cand_at = now;
	return s->cand_n >= RTPSRC_LEARN_PACKETS;
}

/* Whether a packet goes on with the locked address's stream: its SSRC,
 * its numbers a little ahead. */
bool continues_lock(const struct rtpsrc *s, uint32_t ssrc, uint16_t seq)
{
	const uint16_t ahead = (uint16_t)(seq - s->lock_seq);
	return ssrc == s->lock_ssrc && ahead && ahead < RTPSEQ_MAX_DROPOUT;
}

/* src plays from this packet on; locked as well when lock. */
void take(struct rtpsrc *s, const struct sa *src, uint32_t ssrc,
	  uint16_t seq, uint64_t now, bool lock)
{
	s->heard = true;
	s->addr = *src;
	s->heard_at = now;
	s->cand_n = 0;
	s->any_ssrc = true;
	if (lock) {
		s->lock = *src;
		s->lock_rank = rank_of(s, src);
	}
	s->apart = !sa_cmp(src, &s->lock, SA_ALL);
	if (!s->apart) {
		s->lock_ssrc = ssrc;
		s->lock_seq = seq;
	}
}

} // namespace

void rtpsrc_expect(struct rtpsrc *s, const struct sa *rtp,
		   const struct sa *rtcp)
{
	if (!sa_isset(rtp, SA_ALL))
		return;
	s->expect_rtcp = *rtcp;
	if (sa_cmp(rtp, &s->expect, SA_ALL))
		return;
	s->expect = *rtp;
	s->heard = false;
	s->cand_n = 0;
}

void rtpsrc_expect_sip(struct rtpsrc *s, const struct sa *sip)
{
	s->sip = *sip;
	if (s->heard)
		s->lock_rank = rank_of(s, &s->lock);
}

bool rtpsrc_admit(const struct rtpsrc *s, const struct sa *src, uint64_t now)
{
	return from_taken(s, src) || learnable(s, src, now);
}

bool rtpsrc_admit_rtcp(const struct rtpsrc *s, const struct sa *src,
		       uint64_t now)
{
	return (s->heard && sa_cmp(src, &s->addr, SA_ADDR)) ||
		sa_cmp(src, &s->expect, SA_ADDR) ||
		sa_cmp(src, &s->expect_rtcp, SA_ADDR) ||
		learnable(s, src, now);
}

enum rtpsrc_from rtpsrc_take(struct rtpsrc *s, const struct sa *src,
			     uint32_t ssrc, uint16_t seq, uint64_t now)
{
	if (s->heard && sa_cmp(src, &s->addr, SA_ALL)) {
		s->heard_at = now;
		if (!s->apart) {
			s->lock_ssrc = ssrc;
			s->lock_seq = seq;
		}
		return RTPSRC_TAKEN;
	}
	if (from_taken(s, src)) {
		take(s, src, ssrc, seq, now, true);
		return RTPSRC_MOVED;
	}
	if (!learnable(s, src, now))
		return RTPSRC_FOREIGN;
	if (!learnt(s, src, ssrc, seq, now))
		return RTPSRC_LEARNING;

	take(s, src, ssrc, seq, now, !s->heard ||
	     rank_of(s, src) > s->lock_rank || continues_lock(s, ssrc, seq));
	return RTPSRC_MOVED;
}

enum rtpsrc_ssrc rtpsrc_ssrc(struct rtpsrc *s, uint32_t ssrc, uint16_t seq,
			     uint64_t now)
{
	if (!s->playing || s->any_ssrc || ssrc == s->ssrc) {
		const enum rtpsrc_ssrc to = !s->playing ? RTPSRC_SSRC_FIRST
			: ssrc == s->ssrc ? RTPSRC_SSRC_SAME : RTPSRC_SSRC_NEW;
		s->playing = true;
		s->any_ssrc = false;
		s->ssrc = ssrc;
		s->ssrc_at = now;
		return to;
	}

	/* Another SSRC: its run restarts with each break in its numbers. */
	if (!s->other_run || ssrc != s->other ||
	    seq != (uint16_t)(s->other_seq + 1)) {
		s->other_run = true;
		s->other = ssrc;
		s->other_since = now;
	}
	s->other_seq = seq;
	if (now - s->ssrc_at < RTPSRC_SSRC_STOP_MS ||
	    now - s->other_since < RTPSRC_SSRC_RUN_MS)
		return RTPSRC_SSRC_OTHER;

	s->ssrc = ssrc;
	s->ssrc_at = now;
	return RTPSRC_SSRC_NEW;
}
