// Call helpers: exactly one call has the focus and every other call is
// held or, while it is being set up, silenced; hold and resume that the
// session can't send yet wait and are retried. Also the call object of
// the interface ("call_info") and the periodic "call.stats".
#include "corefeatures.h"

#include "account.h"
#include "aucodec.h"
#include "audio.h"
#include "call.h"
#include "core.h"
#include "echo.h"
#include "events.h"
#include "log.h"
#include "net.h"
#include "rtprecv.h"
#include "rxengine.h"
#include "sipuri.h"
#include "stream.h"
#include "svassert.h"
#include "svjbuf.h"
#include "svua.h"
#include "ua.h"

#include <cmath>
#include <cstring>

// A waiting change is tried every 50 ms and given up after 200 tries, so after about ten seconds.
enum {
	FOCUS_MAX = 255,
	DEFER_TICK_MS = 50,
	DEFER_TRIES_MAX = 200,
	JB_TEXT_SIZE = 48,
	DELAY_LOG_EVERY_S = 10,
};

namespace {

// A call silenced by this module. It is known by its id and not by a pointer, so an entry can't
// dangle when the call goes away.
struct silenced_call {
	struct le le;
	char *id;
};

// A hold or resume waiting until the session can send it, also kept by call id. There is at most
// one per call, holding the latest wish.
struct deferred_change {
	struct le le;
	char *id;
	bool hold;
	uint32_t tries;
};

// The id of the call with the focus; empty when no call has it.
char focus[FOCUS_MAX + 1];
struct list silencedl = LIST_INIT;
struct list deferredl = LIST_INIT;
// Runs only while changes wait: call_set_hold starts it, and deferred_tick restarts it until the
// list is empty.
struct tmr tmr_deferred;

// Unlinks too, so releasing an entry is all it takes to remove it from its list.
void silenced_destructor(void *arg)
{
	struct silenced_call *s = (struct silenced_call *)arg;
	list_unlink(&s->le);
	mem_deref(s->id);
}

void deferred_destructor(void *arg)
{
	struct deferred_change *d = (struct deferred_change *)arg;
	list_unlink(&d->le);
	mem_deref(d->id);
}

struct silenced_call *silenced_find(const char *id)
{
	for (struct le *le = silencedl.head; le && id; le = le->next) {
		struct silenced_call *s = (struct silenced_call *)le->data;
		if (!str_cmp(s->id, id))
			return s;
	}
	return nullptr;
}

struct deferred_change *deferred_find(const char *id)
{
	for (struct le *le = deferredl.head; le && id; le = le->next) {
		struct deferred_change *d = (struct deferred_change *)le->data;
		if (!str_cmp(d->id, id))
			return d;
	}
	return nullptr;
}

// Harmless for a call that was not silenced: the lookup then gives null, which mem_deref accepts.
void unsilence(struct call *call)
{
	audio_mute(call_audio(call), false);
	mem_deref(silenced_find(call_id(call)));
}

const char *hold_word(bool hold)
{
	return hold ? "hold" : "resume";
}

void deferred_tick(void *arg)
{
	struct le *le = deferredl.head;
	while (le) {
		struct deferred_change *d = (struct deferred_change *)le->data;
		// Read ahead, because d may be released below.
		le = le->next;

		struct call *call = uag_call_find(d->id);
		// The call ended while its change waited; call_on_closed leaves such entries to be dropped
		// here.
		if (!call) {
			mem_deref(d);
			continue;
		}
		// Sent once: a failure is logged and the change dropped, not tried again.
		if (call_refresh_allowed(call)) {
			const int err = call_hold(call, d->hold);
			if (err)
				_warning("svilo: deferred %s failed (%m)\n",
					 hold_word(d->hold), err);
			mem_deref(d);
			continue;
		}
		// Counts only the ticks on which the session was not ready. 200 of them are let pass and
		// the next one gives up.
		if (++d->tries > DEFER_TRIES_MAX) {
			_warning("svilo: gave up on deferred %s\n",
				 hold_word(d->hold));
			mem_deref(d);
		}
	}
	if (!list_isempty(&deferredl))
		tmr_start(&tmr_deferred, DEFER_TICK_MS, deferred_tick, nullptr);
}

/* One focus change: the call that takes the focus and a call that
 * keeps going as it is (the call being transferred away), if any. */
struct focus_walk {
	struct call *active;
	const struct call *spared;
};

/* Another call while `active` takes the focus. */
void focus_other(struct call *other, void *arg)
{
	const struct focus_walk *fw = (const struct focus_walk *)arg;
	struct call *active = fw->active;
	if (other == active || other == fw->spared ||
	    hold_others_skip(active, other))
		return;

	switch (call_state(other)) {
	// A call still being set up is only silenced, not held. Incoming calls fall to the default
	// branch and stay untouched.
	case CALL_STATE_OUTGOING:
	case CALL_STATE_RINGING:
	case CALL_STATE_EARLY:
		call_silence(other);
		break;
	case CALL_STATE_ESTABLISHED: {
		// A waiting change outranks the present state: a held call with a resume waiting counts as
		// active and must be held, and an active call with a hold waiting needs nothing more.
		const struct deferred_change *d = deferred_find(call_id(other));
		if (d ? d->hold : call_is_onhold(other))
			break;
		// Silenced first, because the hold may have to wait and the call would be heard until
		// then.
		call_silence(other);
		(void)call_set_hold(other, true);
		break;
	}
	default:
		break;
	}
}

const char *state_word(enum call_state st)
{
	switch (st) {
	case CALL_STATE_INCOMING:    return "incoming";
	case CALL_STATE_OUTGOING:    return "outgoing";
	case CALL_STATE_RINGING:     return "ringing";
	case CALL_STATE_EARLY:       return "early";
	case CALL_STATE_ESTABLISHED: return "established";
	case CALL_STATE_TERMINATED:  return "ended";
	case CALL_STATE_TRANSFER:    return "transfer";
	default:                     return "unknown";
	}
}

int add_place(struct odict *o, const char *peer)
{
	struct odict *place = nullptr;
	// An unknown place is no error; the member is simply left out.
	if (places_find(peer, &place))
		return 0;
	const char *label = odict_get_str(place, "label");
	const int err = label ? odict_add_str(o, "place", label) : 0;
	mem_deref(place);
	return err;
}

/* Adds one half and truncates: value x scale rounded, divided back. */
double round_to(double v, double scale)
{
	// With a scale of 10, 2.36 becomes 23.6, then 24.1, is cut to 24 and gives 2.4. This rounds to
	// the nearest only for values from zero up.
	return (double)(int64_t)(v * scale + 0.5) / scale;
}

double finite_or_zero(double v)
{
	// JSON has no form for infinity or NaN.
	return std::isfinite(v) ? v : 0.0;
}

bool rtcp_known(const struct rtcp_stats *rs)
{
	// Statistics that are still zero throughout count as no report, so that zeros are not shown as
	// measurements.
	return rs && (rs->tx.sent || rs->rx.sent || rs->rtt);
}

/* The local media address, with the network's address of the peer's
 * family when the media line has none. */
int add_local_addr(struct odict *ev, const struct sdp_media *m)
{
	// A copy, as the address may be replaced below without touching the media line.
	struct sa la = *sdp_media_laddr(m);
	const uint16_t port = sa_port(&la);
	if (!port)
		return 0;
	if (!sa_isset(&la, SA_ADDR)) {
		const struct sa *raddr = sdp_media_raddr(m);
		// While the peer's address is unknown, IPv4 is assumed.
		const int af = sa_isset(raddr, SA_ADDR) ? sa_af(raddr)
							: AF_INET;
		const struct sa *net = net_laddr_af(svua_network(), af);
		if (!net)
			return 0;
		la = *net;
		// The copied network address does not carry the media port, so the port saved above is put
		// back.
		sa_set_port(&la, port);
	}
	char buf[64];
	(void)re_snprintf(buf, sizeof(buf), "%J", &la);
	return odict_add_str(ev, "local_addr", buf);
}

int add_addr(struct odict *ev, const char *key, const struct sa *sa)
{
	if (!sa_isset(sa, SA_ALL))
		return 0;
	char buf[64];
	(void)re_snprintf(buf, sizeof(buf), "%J", sa);
	return odict_add_str(ev, key, buf);
}

int add_codec(struct odict *ev, const struct aucodec *ac)
{
	if (!ac)
		return 0;
	// The crate and pch values go first where they are set: a codec with crate 8000 and srate
	// 16000 is told as 8000.
	char buf[64];
	(void)re_snprintf(buf, sizeof(buf), "%s/%u/%u", ac->name,
			  ac->crate ? ac->crate : ac->srate,
			  ac->pch ? ac->pch : ac->ch);
	return odict_add_str(ev, "codec", buf);
}

int add_jbuf(struct odict *ev, const struct stream *strm)
{
	struct svjbuf_stat st;
	// Without jitter buffer figures the members are left out, and the event still goes out.
	if (stream_jbuf_stats(strm, &st))
		return 0;
	int err = odict_add_int(ev, "jb_delay_ms", st.c_delay);
	err |= odict_add_int(ev, "jb_packets", st.c_packets);
	err |= odict_add_int(ev, "jb_late", st.n_late);
	err |= odict_add_int(ev, "jb_lost", st.n_lost);
	err |= odict_add_int(ev, "jb_overflow", st.n_overflow);
	return err;
}

void log_delay(const struct call *call, const struct audio *au,
	       const struct stream *strm, const struct rtcp_stats *rs)
{
	char jb[JB_TEXT_SIZE];
	struct svjbuf_stat st;
	// Three cases share one field: no jitter buffer ("off"), figures that can't be read ("?" with
	// the error), or the figures themselves.
	if (!rtprecv_jbuf(stream_rtprecv(strm)))
		str_ncpy(jb, "off", sizeof(jb));
	else if (int err = stream_jbuf_stats(strm, &st))
		(void)re_snprintf(jb, sizeof(jb), "? (%m)", err);
	else
		(void)re_snprintf(jb, sizeof(jb), "%u ms (%u pkts), late %u",
				  st.c_delay, st.c_packets, st.n_late);

	struct rx_window w;
	audio_rx_window(au, &w);
	const bool rtcp = rtcp_known(rs);
	// RTCP times are in microseconds, hence the division by 1000; without any report, jitter and
	// round trip are logged as 0.
	_info("delay: %s mic %llu ms | net gap max %u ms, jitter %u ms, "
	      "lost %d, rtt %u ms | jbuf %s | play %llu ms (%u-%u, "
	      "%u underruns %u ms, caught up %u ms)\n", call_id(call),
	      (unsigned long long)audio_tx_buffered_ms(au),
	      stream_rx_gap_max(strm), rtcp ? rs->rx.jit / 1000 : 0,
	      (int)stream_rx_lost(strm), rtcp ? rs->rtt / 1000 : 0, jb,
	      (unsigned long long)audio_jb_current_value(au), w.min_ms,
	      w.max_ms, w.underruns, w.underrun_ms, w.caught_up_ms);
}

int stats_fill(struct odict *ev, struct call *call, const struct audio *au,
	       const struct stream *strm)
{
	const struct sdp_media *m = stream_sdpmedia(strm);
	// The codec for sending; it is null when none is set, which add_codec and the quality estimate
	// below both allow for.
	const struct aucodec *ac = audio_codec(au, true);
	const struct rtcp_stats *rs = stream_rtcp_stats(strm);
	const bool rtcp = rtcp_known(rs);
	const uint32_t rx_packets = stream_metric_get_rx_n_packets(strm);

	int err = odict_add_str(ev, "call", call_id(call));
	err |= odict_add_int(ev, "duration", call_duration(call));
	err |= add_codec(ev, ac);
	err |= odict_add_bool(ev, "secure", stream_is_secure(strm));
	err |= odict_add_int(ev, "tx_packets",
			     stream_metric_get_tx_n_packets(strm));
	err |= odict_add_int(ev, "rx_packets", rx_packets);
	/* Dropped: another address or SSRC than the call's; a payload type
	 * neither side negotiated. */
	err |= odict_add_int(ev, "rx_foreign", stream_rx_foreign(strm));
	err |= odict_add_int(ev, "rx_foreign_pt", stream_rx_foreign_pt(strm));
	err |= odict_add_dbl(ev, "tx_kbps", finite_or_zero(
		stream_metric_get_tx_avg_bitrate(strm) / 1000.0));
	err |= odict_add_dbl(ev, "rx_kbps", finite_or_zero(
		stream_metric_get_rx_avg_bitrate(strm) / 1000.0));

	// Stay 0 without RTCP reports, so the quality estimate then rests on the codec and the loss
	// alone.
	double rtt_ms = 0, jitter_ms = 0;
	if (rtcp) {
		// A whole-number division: 12700 microseconds count as 12 ms, in the estimate as in the
		// event.
		rtt_ms = rs->rtt / 1000;
		jitter_ms = rs->rx.jit / 1000;
		err |= odict_add_int(ev, "rx_jitter_ms", rs->rx.jit / 1000);
		err |= odict_add_int(ev, "tx_lost", rs->tx.lost);
		err |= odict_add_int(ev, "rtt_ms", rs->rtt / 1000);
	}
	/* Counted here from the sequence numbers: a peer that sends no
	 * reports still shows its losses. The loss and the quality rest on
	 * packets that came: while none did, there are none to tell. */
	err |= odict_add_int(ev, "rx_lost", stream_rx_lost(strm));
	if (rx_packets) {
		const double loss_pct =
			round_to(stream_rx_loss_pct(strm), 10);
		err |= odict_add_dbl(ev, "loss_pct", loss_pct);
		// The loss goes in already rounded to one decimal; the result is rounded to two.
		err |= odict_add_dbl(ev, "mos", round_to(
			diag_mos(ac ? ac->name : nullptr, nullptr, rtt_ms,
				 jitter_ms, loss_pct), 100));
	}

	err |= add_local_addr(ev, m);
	err |= add_addr(ev, "remote_addr", sdp_media_raddr(m));
	err |= odict_add_int(ev, "tx_buffer_ms", audio_tx_buffered_ms(au));
	err |= odict_add_int(ev, "rx_buffer_ms",
			     (int64_t)audio_jb_current_value(au));
	(void)echo_stats(au, ev);
	// ENOENT is the one answer on which the stream's own jitter buffer figures are added instead.
	if (rxengine_stats(au, ev) == ENOENT)
		err |= add_jbuf(ev, strm);

	// Logs at durations 0, 10, 20 and so on, which relies on this function running while the
	// duration shows such a value.
	if (call_duration(call) % DELAY_LOG_EVERY_S == 0)
		log_delay(call, au, strm, rs);
	return err;
}

bool is_established(const struct call *call, void *arg)
{
	return call_state(call) == CALL_STATE_ESTABLISHED;
}

void stats_send(struct call *call, void *arg)
{
	const struct audio *au = call_audio(call);
	const struct stream *strm = audio_strm(au);
	if (!strm)
		return;

	struct odict *ev;
	if (core_event_alloc(&ev, "call.stats"))
		return;
	// An event that could not be filled completely is dropped rather than sent in part.
	if (stats_fill(ev, call, au, strm)) {
		mem_deref(ev);
		return;
	}
	// Comes before the send, since the event is handed over there and must not be used afterwards.
	callrec_note(call, ev);
	core_event_send(ev);
}

} // namespace

// Mutes the call and stops its reception at once, without any signalling to the peer, and notes it
// in silencedl. Repeated calls apply the muting again but keep a single entry.
void call_silence(struct call *call)
{
	struct audio *au = call_audio(call);
	if (!au)
		return;
	audio_mute(au, true);
	(void)stream_enable_rx(audio_strm(au), false);
	if (silenced_find(call_id(call)))
		return;

	struct silenced_call *s = (struct silenced_call *)mem_zalloc(
		sizeof(*s), silenced_destructor);
	if (!s)
		return;
	SV_ASSERT(!silenced_find(call_id(call)));
	// The entry joins the list only once it has its id, so a lookup never meets one without.
	if (str_dup(&s->id, call_id(call))) {
		mem_deref(s);
		return;
	}
	list_append(&silencedl, &s->le, s);
}

bool call_is_silenced(const struct call *call)
{
	return silenced_find(call_id(call)) != nullptr;
}

// Moves the focus and holds or silences the other calls, except the spared one. It does not resume
// the call itself if that is on hold; call_activate does both.
void call_take_focus_sparing(struct call *call, const struct call *spared)
{
	SV_ASSERT(core_thread_is_current());
	if (!call)
		return;
	unsilence(call);
	str_ncpy(focus, call_id(call), sizeof(focus));
	struct focus_walk fw = {call, spared};
	uag_filter_calls(focus_other, nullptr, &fw);
}

void call_take_focus(struct call *call)
{
	call_take_focus_sparing(call, nullptr);
}

// Sends the change now if the session allows it, otherwise queues it. A return of 0 can thus mean
// "waiting": a later failure shows only in the log.
int call_set_hold(struct call *call, bool hold)
{
	SV_ASSERT(core_thread_is_current());
	if (!call)
		return EINVAL;
	// The sound comes back at once, even if the resume itself still has to wait.
	if (!hold)
		unsilence(call);

	struct deferred_change *d = deferred_find(call_id(call));
	// A change already waiting is updated even if the session is ready by now, so the old wish
	// can't be sent after the new one. A hold followed by a resume while waiting ends as one
	// resume.
	if (!d && call_refresh_allowed(call))
		return call_hold(call, hold);

	if (d) {
		d->hold = hold;
		// The latest wish gets the full number of tries again.
		d->tries = 0;
	}
	else {
		/* One waiting change per call at most. */
		SV_ASSERT(!deferred_find(call_id(call)));
		d = (struct deferred_change *)mem_zalloc(sizeof(*d),
							 deferred_destructor);
		if (!d || str_dup(&d->id, call_id(call))) {
			mem_deref(d);
			return ENOMEM;
		}
		d->hold = hold;
		list_append(&deferredl, &d->le, d);
	}
	if (!tmr_isrunning(&tmr_deferred))
		tmr_start(&tmr_deferred, DEFER_TICK_MS, deferred_tick, nullptr);
	return 0;
}

int call_activate(struct call *call)
{
	call_take_focus(call);
	return call_set_hold(call, false);
}

bool call_target_ok(const char *to)
{
	// Keeps out characters that could break out of the URI or the header line: "555 0100" is
	// refused for its blank, "5550100" passes.
	return str_isset(to) && !strpbrk(to, "<>\"\r\n ");
}

// Dials and gives the new call the focus. The error word is written only when the target is found
// invalid; for other failures the caller has just the errno value.
int call_dial(struct ua *ua, const char *to, struct call **callp,
	      const char **error)
{
	if (!call_target_ok(to)) {
		if (error)
			*error = "invalid";
		return EINVAL;
	}

	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, to);
	// Completes a bare number to a full URI from the account, so the check below must look at the
	// result and not at what was typed.
	int err = account_uri_complete_strdup(ua_account(ua), &uri, &dial);
	if (err)
		return err;
	/* Its host, port, parameters and headers to the grammar: nothing
	 * after the host that the request line would carry unchecked. */
	struct pl completed;
	pl_set_str(&completed, uri);
	if (!sipuri_sip_ok(&completed, SIPURI_USER_DIALLED)) {
		mem_deref(uri);
		if (error)
			*error = "invalid";
		return EINVAL;
	}

	struct call *call = nullptr;
	err = ua_connect(ua, &call, nullptr, uri, VIDMODE_OFF);
	mem_deref(uri);
	if (err)
		return err;

	// Only after the connect succeeded: a failed dial leaves the other calls as they were.
	call_take_focus(call);
	if (callp)
		*callp = call;
	return 0;
}

void call_on_established(struct call *call)
{
	SV_ASSERT(core_thread_is_current());
	// Nothing to do for a redirect, without a focus, or when the focused call is the one that
	// connected.
	if (callxfer_is_redirect(call) || !focus[0] ||
	    !str_cmp(call_id(call), focus))
		return;

	struct call *fc = uag_call_find(focus);
	if (!fc || call_state(fc) == CALL_STATE_TERMINATED)
		return;
	const struct deferred_change *d = deferred_find(focus);
	// If the focused call is itself held, or about to be, the newly connected one may go on.
	if (d ? d->hold : call_is_onhold(fc))
		return;
	if (hold_others_skip(fc, call))
		return;

	_info("svilo: %s connected while %s has the focus: holding it\n",
	      call_id(call), focus);
	// The focus stays where it is; the late call is silenced at once because its hold may have to
	// wait.
	call_silence(call);
	(void)call_set_hold(call, true);
}

void call_on_closed(struct call *call)
{
	SV_ASSERT(core_thread_is_current());
	// The focus becomes empty and does not pass to another call; the caller has to choose the next
	// one.
	if (!str_cmp(call_id(call), focus))
		focus[0] = '\0';
	mem_deref(silenced_find(call_id(call)));
}

void cmd_close(void)
{
	// The timer stops before the lists go. Calls are not touched, so one that is muted stays
	// muted.
	tmr_cancel(&tmr_deferred);
	list_flush(&deferredl);
	list_flush(&silencedl);
	focus[0] = '\0';
}

// On success the caller owns *out; on failure it is left unset.
int call_info_encode(struct odict **out, struct call *call)
{
	if (!out || !call)
		return EINVAL;

	struct odict *o;
	int err = odict_alloc(&o, 16);
	if (err)
		return err;

	const char *peer = call_peeruri(call);
	const char *account = account_id(call_get_ua(call));
	err = odict_add_str(o, "call", call_id(call));
	// Left out when the call's user agent belongs to no kept line.
	if (account)
		err |= odict_add_str(o, "account", account);
	err |= odict_add_str(o, "state", state_word(call_state(call)));
	err |= odict_add_str(o, "dir", call_is_outgoing(call) ? "out" : "in");
	err |= odict_add_str(o, "peer", peer);
	if (str_isset(call_peername(call)))
		err |= odict_add_str(o, "peer_name", call_peername(call));
	err |= odict_add_bool(o, "on_hold", call_is_onhold(call));
	err |= odict_add_bool(o, "silenced", call_is_silenced(call));
	err |= odict_add_bool(o, "conference",
			      audio_is_conference(call_audio(call)));
	err |= odict_add_int(o, "duration", call_duration(call));
	err |= display_encode(call, o);
	err |= callxfer_info(call, o);
	if (const char *spam = spam_of(peer))
		err |= odict_add_str(o, "spam", spam);
	err |= add_place(o, peer);
	// Present only for a test call, never as false.
	if (calltest_owns(call))
		err |= odict_add_bool(o, "diag_test", true);

	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

void calls_emit_stats(void)
{
	// Held calls report as well, since a hold leaves the call in the established state.
	uag_filter_calls(stats_send, is_established, nullptr);
}
