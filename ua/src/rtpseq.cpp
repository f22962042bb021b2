// The sequence numbers of one RTP source.
#include "rtpseq.h"

namespace {

constexpr uint32_t SEQ_MOD = 1u << 16;
// No 16-bit number reaches this value, so the comparison in rtpseq_update() matches only after a
// jump.
constexpr uint32_t NO_BAD_SEQ = SEQ_MOD + 1;

uint32_t run_lost(const struct rtpseq *s)
{
	if (!s->started)
		return 0;
	const uint32_t expected = s->cycles + s->max_seq - s->base_seq + 1;
	return expected > s->received ? expected - s->received : 0;
}

void run_start(struct rtpseq *s, uint16_t seq)
{
	// Added up first: the fields it is computed from are overwritten below.
	s->lost_prior += run_lost(s);
	s->started = true;
	s->max_seq = seq;
	s->cycles = 0;
	s->base_seq = seq;
	s->bad_seq = NO_BAD_SEQ;
	s->received = 1;
}

} // namespace

void rtpseq_reset(struct rtpseq *s)
{
	*s = rtpseq{};
}

enum rtpseq_step rtpseq_update(struct rtpseq *s, uint16_t seq)
{
	if (!s->started) {
		run_start(s, seq);
		return RTPSEQ_FIRST;
	}

	// Modulo 65536: from 65535 to 2 the step is 3, and seq below max_seq then marks the wrap.
	const uint16_t udelta = (uint16_t)(seq - s->max_seq);
	if (udelta && udelta < RTPSEQ_MAX_DROPOUT) {
		if (seq < s->max_seq)
			s->cycles += SEQ_MOD;
		s->max_seq = seq;
		++s->received;
		return RTPSEQ_NEXT;
	}
	// Steps of 3000 to 65436 are jumps. What falls through is 0 (a duplicate) or 65437 and up, 1
	// to 99 behind.
	if (udelta && udelta <= SEQ_MOD - RTPSEQ_MAX_MISORDER) {
		if (seq == s->bad_seq) {
			run_start(s, seq);
			return RTPSEQ_RESTART;
		}
		s->bad_seq = (seq + 1u) & (SEQ_MOD - 1);
		return RTPSEQ_JUMP;
	}
	++s->received;
	return RTPSEQ_BEHIND;
}

uint32_t rtpseq_lost(const struct rtpseq *s)
{
	return s->lost_prior + run_lost(s);
}
