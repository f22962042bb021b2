// One second of the Opus send-quality adaptation for one call.
#include "quality.h"

#include <cstring>

namespace {

/* Loss of an interval on one side: lost / (sent + lost) when at least one
 * packet was lost and ten were sent, else none. */
double interval_loss(uint32_t sent, int32_t lost, uint32_t last_sent,
		     int32_t last_lost)
{
	// Widened before subtracting: the lost count is signed and can fall, and the difference of two
	// such values may not fit 32 bits.
	const int64_t dlost = (int64_t)lost - last_lost;
	// Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16.
	const uint32_t dsent = sent - last_sent;
	if (dlost < 1 || dsent < 10)
		return 0;
	return (double)dlost / ((double)dsent + (double)dlost);
}

void measure(struct quality_call *qc, const struct rtcp_stats *rs)
{
	// Without figures the old fractions and counters stay, so the next interval is measured from
	// the last known counters.
	if (!quality_rtcp_known(rs))
		return;
	qc->tx_loss = interval_loss(rs->tx.sent, rs->tx.lost,
				    qc->last_tx_sent, qc->last_tx_lost);
	qc->rx_loss = interval_loss(rs->rx.sent, rs->rx.lost,
				    qc->last_rx_sent, qc->last_rx_lost);
	qc->last_tx_sent = rs->tx.sent;
	qc->last_tx_lost = rs->tx.lost;
	qc->last_rx_sent = rs->rx.sent;
	qc->last_rx_lost = rs->rx.lost;
}

int32_t dred_for(struct quality_call *qc, uint32_t bitrate,
		 bool dred_allowed)
{
	if (dred_allowed && qc->loss >= 0.05 &&
	    bitrate >= QUALITY_DRED_MIN_BITRATE) {
		qc->good_seconds = 0;
		return QUALITY_DRED_MS;
	}
	// The 20th second below 2 % since the last reset turns DRED off. Seconds between 2 and 5 %
	// neither count nor reset. The increment must stay last in the test, so that it runs only when
	// the other two hold.
	if (qc->applied_dred >= 1 && qc->loss < 0.02 &&
	    ++qc->good_seconds > QUALITY_GOOD_SECONDS - 1)
		return 0;
	if (bitrate < QUALITY_DRED_MIN_BITRATE)
		return 0;
	// Between the thresholds the applied value stays, which avoids switching back and forth; -1,
	// nothing applied yet, counts as off.
	return qc->applied_dred < 0 ? 0 : qc->applied_dred;
}

} // namespace

bool quality_rtcp_known(const struct rtcp_stats *rs)
{
	return rs && (rs->tx.sent || rs->rx.sent || rs->rtt);
}

void quality_call_reset(struct quality_call *qc)
{
	// The id and the list link must survive the memset: the record may already be in a list, and
	// it owns its id.
	char *id = qc->call_id;
	struct le le = qc->le;
	memset(qc, 0, sizeof(*qc));
	qc->call_id = id;
	qc->le = le;
	qc->applied_loss = -1;
	qc->applied_dred = -1;
}

uint32_t quality_bitrate(uint32_t configured, const char *fmtp)
{
	const char *key = "maxaveragebitrate=";
	const char *p = fmtp ? strstr(fmtp, key) : nullptr;
	if (!p)
		return configured;
	p += strlen(key);
	uint64_t v = 0;
	bool digits = false;
	// Stopping once v passes the configured rate keeps it from overflowing on a long number. With
	// 32000 configured, "20000" gives 20000, while "64000" falls back to 32000.
	for (; *p >= '0' && *p <= '9' && v <= configured; ++p) {
		v = v * 10 + (uint64_t)(*p - '0');
		digits = true;
	}
	return digits && v && v <= configured ? (uint32_t)v : configured;
}

void quality_second(struct quality_call *qc, const struct rtcp_stats *rs,
		    uint32_t bitrate, bool dred_allowed,
		    struct quality_decision *d)
{
	measure(qc, rs);
	// Loss on the receiving side counts half: tx 0.02 and rx 0.10 give 0.05.
	const double c = qc->tx_loss > qc->rx_loss / 2 ? qc->tx_loss
						       : qc->rx_loss / 2;
	// From 0, a c of 0.10 gives 0.05 and then 0.075; when c drops to 0, the next value is still
	// 0.0675.
	qc->loss = c > qc->loss ? 0.5 * qc->loss + 0.5 * c
				: 0.9 * qc->loss + 0.1 * c;
	qc->bitrate = bitrate;

	d->bitrate = bitrate;
	d->expected_loss = qc->loss >= 0.03 ? 20 : 10;
	d->dred_ms = dred_for(qc, bitrate, dred_allowed);
	d->apply = !qc->applied || d->expected_loss != qc->applied_loss ||
		   d->dred_ms != qc->applied_dred;
}

void quality_applied(struct quality_call *qc,
		     const struct quality_decision *d)
{
	qc->applied_loss = d->expected_loss;
	qc->applied_dred = d->dred_ms;
	qc->applied = true;
}
