// The Opus send-quality adaptation: once a second every established call
// that sends Opus is re-tuned from its RTCP loss, and every change is
// reported as "call.quality".
#include "quality.h"

#include "aucodec.h"
#include "audio.h"
#include "corefeatures.h"
#include "events.h"
#include "stream.h"
#include "ua.h"

#include <strings.h>

namespace {

// Re-tunes the Opus encoder of established calls once a second. The timer's tick drops the records
// of ended calls, then runs adapt_call on the calls that sends_opus accepts. adapt_call finds or
// makes the call's record, lets quality_second decide, sets the encoder and reports the change.
// Records, settings and timer share one state, which quality_init must set up before quality_close
// stops the timer and frees the records.
enum { PERIOD_MS = 1000 };

struct {
	bool adaptive;
	bool dred_allowed;
	uint32_t bitrate;
	struct tmr tmr;
	struct list calls;
} q;

void call_destructor(void *arg)
{
	// Also runs for a record whose id could not be copied: its zeroed list element belongs to no
	// list, so the unlink does nothing.
	struct quality_call *qc = (struct quality_call *)arg;
	list_unlink(&qc->le);
	mem_deref(qc->call_id);
}

struct quality_call *record_of(const char *id)
{
	for (struct le *le = q.calls.head; le; le = le->next) {
		struct quality_call *qc = (struct quality_call *)le->data;
		if (!str_cmp(qc->call_id, id))
			return qc;
	}
	struct quality_call *qc = (struct quality_call *)mem_zalloc(
		sizeof(*qc), call_destructor);
	if (!qc || str_dup(&qc->call_id, id))
		return (struct quality_call *)mem_deref(qc);
	quality_call_reset(qc);
	list_append(&q.calls, &qc->le, qc);
	return qc;
}

void forget_ended_calls(void)
{
	struct le *le = q.calls.head;
	while (le) {
		struct quality_call *qc = (struct quality_call *)le->data;
		// The next element is read first, because mem_deref may free the record that holds the
		// link.
		le = le->next;
		if (!uag_call_find(qc->call_id))
			mem_deref(qc);
	}
}

bool sends_opus(const struct call *call, void *arg)
{
	(void)arg;
	const struct audio *au = call_audio(call);
	const struct aucodec *ac = au ? audio_codec(au, true) : nullptr;
	// adapt_call relies on these checks: it uses the audio, its stream and its codec without
	// testing them for null.
	return au && audio_strm(au) && call_state(call) == CALL_STATE_ESTABLISHED
	       && ac && ac->name && !strcasecmp(ac->name, "opus");
}

uint32_t far_end_bitrate(const struct stream *strm, const char *codec)
{
	const struct sdp_format *fmt = sdp_media_rformat(
		stream_sdpmedia(strm), codec);
	// Without a matching remote format the configured bitrate is used.
	return quality_bitrate(q.bitrate, fmt ? fmt->params : nullptr);
}

void emit(const struct quality_call *qc, const struct rtcp_stats *rs,
	  bool rtcp, const struct quality_decision *d)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "call.quality"))
		return;
	int err = odict_add_str(ev, "call", qc->call_id);
	err |= odict_add_dbl(ev, "loss_pct", qc->loss * 100);
	err |= odict_add_dbl(ev, "tx_loss_pct", qc->tx_loss * 100);
	err |= odict_add_dbl(ev, "rx_loss_pct", qc->rx_loss * 100);
	// RTCP times are in microseconds: an rtt of 45000 goes out as 45. Without figures both keys
	// are left out instead of showing 0, and rs, which may be null then, is not read.
	if (rtcp) {
		err |= odict_add_int(ev, "rtt_ms", rs->rtt / 1000);
		err |= odict_add_int(ev, "rx_jitter_ms", rs->rx.jit / 1000);
	}
	err |= odict_add_int(ev, "bitrate", d->bitrate);
	err |= odict_add_int(ev, "expected_loss_pct", d->expected_loss);
	err |= odict_add_int(ev, "dred_ms", d->dred_ms);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void adapt_call(struct call *call, void *arg)
{
	(void)arg;
	struct quality_call *qc = record_of(call_id(call));
	if (!qc)
		return;
	struct audio *au = call_audio(call);
	const struct stream *strm = audio_strm(au);
	const struct rtcp_stats *rs = stream_rtcp_stats(strm);

	struct quality_decision d;
	quality_second(qc, rs, far_end_bitrate(strm, audio_codec(au, true)->name),
		       q.dred_allowed, &d);
	if (!d.apply)
		return;

	const struct audio_encoder_param prm = {d.bitrate, d.expected_loss,
						d.dred_ms};
	// On failure nothing is recorded as applied, so the next second still compares with the old
	// values and can try again.
	if (audio_set_encoder_param(au, &prm))
		return;
	quality_applied(qc, &d);
	emit(qc, rs, quality_rtcp_known(rs), &d);
}

void tick(void *arg)
{
	(void)arg;
	// The timer fires once per start, so each tick arms the next.
	tmr_start(&q.tmr, PERIOD_MS, tick, nullptr);
	forget_ended_calls();
	uag_filter_calls(adapt_call, sends_opus, nullptr);
}

} // namespace

void quality_init(bool adaptive, bool dred, uint32_t opus_bitrate)
{
	q.adaptive = adaptive;
	q.dred_allowed = dred;
	q.bitrate = opus_bitrate;
	tmr_init(&q.tmr);
	// The timer is initialised even when adaptation is off, so that quality_close can cancel it
	// either way.
	if (adaptive)
		tmr_start(&q.tmr, PERIOD_MS, tick, nullptr);
}

void quality_close(void)
{
	tmr_cancel(&q.tmr);
	// Releases each record, and call_destructor frees its id.
	list_flush(&q.calls);
}
