// What a stream plays of the RTP that reaches its port.
#include "rtpsrc.h"

namespace {

bool learning(const struct rtpsrc *s, uint64_t now)
{
	return !s->heard || now - s->heard_at >= RTPSRC_RELEARN_MS;
}

bool from_taken(const struct rtpsrc *s, const struct sa *src)
{
	return sa_cmp(src, &s->addr, SA_ALL) ||
		sa_cmp(src, &s->expect, SA_ALL);
}

/* Another packet of the learning: in sequence after the last one, from
 * the same address and SSRC, or the start of a new run. */
bool learnt(struct rtpsrc *s, const struct sa *src, uint32_t ssrc,
	    uint16_t seq)
{
	if (s->cand_n && sa_cmp(src, &s->cand, SA_ALL) &&
	    ssrc == s->cand_ssrc && seq == (uint16_t)(s->cand_seq + 1)) {
		++s->cand_n;
	}
	else {
		s->cand = *src;
		s->cand_ssrc = ssrc;
		s->cand_n = 1;
	}
	s->cand_seq = seq;
	return s->cand_n >= RTPSRC_LEARN_PACKETS;
}

} // namespace

void rtpsrc_expect(struct rtpsrc *s, const struct sa *rtp,
		   const struct sa *rtcp)
{
	s->expect_rtcp = *rtcp;
	if (sa_cmp(rtp, &s->expect, SA_ALL))
		return;
	s->expect = *rtp;
	s->addr = *rtp;
	s->heard = false;
	s->cand_n = 0;
}

bool rtpsrc_admit(const struct rtpsrc *s, const struct sa *src, uint64_t now)
{
	return from_taken(s, src) || learning(s, now);
}

bool rtpsrc_admit_rtcp(const struct rtpsrc *s, const struct sa *src,
		       uint64_t now)
{
	return sa_cmp(src, &s->addr, SA_ADDR) ||
		sa_cmp(src, &s->expect, SA_ADDR) ||
		sa_cmp(src, &s->expect_rtcp, SA_ADDR) || learning(s, now);
}

enum rtpsrc_from rtpsrc_take(struct rtpsrc *s, const struct sa *src,
			     uint32_t ssrc, uint16_t seq, uint64_t now)
{
	if (from_taken(s, src)) {
		const bool moved = !s->heard || !sa_cmp(src, &s->addr, SA_ALL);
		s->addr = *src;
		s->heard = true;
		s->heard_at = now;
		s->cand_n = 0;
		s->any_ssrc = s->any_ssrc || moved;
		return moved ? RTPSRC_MOVED : RTPSRC_TAKEN;
	}
	if (!learning(s, now))
		return RTPSRC_FOREIGN;
	if (!learnt(s, src, ssrc, seq))
		return RTPSRC_LEARNING;

	s->addr = *src;
	s->heard = true;
	s->heard_at = now;
	s->cand_n = 0;
	s->any_ssrc = true;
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
