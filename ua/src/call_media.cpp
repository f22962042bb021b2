// The media side of a call: its audio stream, the SDP offer/answer inside
// the INVITE session and its re-INVITEs, hold and resume in both
// directions, and the handlers of the stream and the audio object.
#include "call_priv.h"
#include "account.h"
#include "audio.h"
#include "bevent.h"
#include "log.h"
#include "menc.h"
#include "sdp.h"
#include "stream.h"

#include <cstring>

// All in milliseconds. The first three make up the wait that call_arm_reinvite sets, and the guard
// limits how long reinv_pending can hold back the next re-INVITE.
enum {
	REINV_DELAY_MS = 50,
	REINV_SPREAD_MS = 100,
	REINV_OUTGOING_MS = 150,
	/* libre 1.1.0 tells nobody that a re-INVITE was refused, so one that
	 * never got its answer stops blocking the next after this time. */
	REINV_GUARD_MS = INVITE_TIMEOUT_MS,
};

namespace {

struct stream *audio_stream(const struct call *call)
{
	return audio_strm(call->audio);
}

/* Whether this side may send audio by the negotiated direction. */
bool can_send(const struct call *call)
{
	// Directions are bit flags, so the mask is non-zero for both sendonly and sendrecv and zero
	// for recvonly and inactive.
	return sdp_media_dir(stream_sdpmedia(audio_stream(call))) &
		SDP_SENDONLY;
}

void call_audio_event_h(int key, bool end, void *arg)
{
	struct call *call = (struct call *)arg;

	_info("received in-band DTMF event: '%c' (end=%d)\n", key, end);
	// A release is reported as CALL_KEY_RELEASE in place of the digit, so the handler has to
	// remember which key went down.
	if (call->dtmfh)
		call->dtmfh(call, end ? (char)CALL_KEY_RELEASE : (char)key,
			    call->arg);
}

void call_audio_error_h(int err, const char *str, void *arg)
{
	struct call *call = (struct call *)arg;

	// Error 0 means that the source reached its end: only an event goes out and the call
	// continues.
	if (!err) {
		(void)bevent_call_emit(BEVENT_END_OF_FILE, call, nullptr);
		return;
	}
	_warning("call: audio device error: %m (%s)\n", err, str);
	(void)bevent_call_emit(BEVENT_AUDIO_ERROR, call, "%d,%s", err, str);
	// The media stop first because the owner may release the call while it handles
	// CALL_EVENT_CLOSED; nothing may touch the call after that event.
	call_stop_media(call);
	call_event_raise(call, CALL_EVENT_CLOSED, "%s", str);
}

void call_audio_fallback_h(const char *mod, const char *dev, void *arg)
{
	(void)bevent_call_emit(BEVENT_AUDIO_SOURCE_FALLBACK, (struct call *)arg,
			       "%s,%s", mod, dev);
}

void rtpestab_h(struct stream *strm, void *arg)
{
	(void)bevent_call_emit(BEVENT_CALL_RTPESTAB, (struct call *)arg, "%s",
			       stream_name(strm));
}

void rtcp_h(struct stream *strm, struct rtcp_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	// A sender report refreshes the close statistics and raises the event; an APP packet raises
	// the event only, and other packet types do neither.
	if (msg->hdr.pt == RTCP_SR)
		call_set_close_stats(call);
	if (msg->hdr.pt == RTCP_SR || msg->hdr.pt == RTCP_APP)
		(void)bevent_call_emit(BEVENT_CALL_RTCP, call, "%s",
				       stream_name(strm));
}

void call_stream_error_h(struct stream *strm, int err, void *arg)
{
	struct call *call = (struct call *)arg;

	_warning("call: error in \"%s\" rtp stream (%m)\n", stream_name(strm),
		 err);
	// 701 lies above the SIP status range of 100 to 699, so it cannot be confused with a status
	// from the peer. Status and state are set before the event so that its handler already sees a
	// terminated call.
	call->scode = 701;
	call->state = CALL_STATE_TERMINATED;
	call_stop_media(call);
	call_event_raise(call, CALL_EVENT_CLOSED, "rtp stream error");
}

void call_menc_event_h(enum menc_event event, const char *prm,
		  struct stream *strm, void *arg)
{
	struct call *call = (struct call *)arg;

	_debug("call: mediaenc event '%s' (%s)\n", menc_event_name(event),
	       prm);
	if (event == MENC_EVENT_SECURE) {
		// The stream is recognised by words in the event text: "audio" marks it secure and starts
		// the audio, and "RTCP" in the same text also starts RTCP. If the audio fails to start,
		// that is only logged and the owner still gets its event.
		if (strstr(prm, "audio")) {
			stream_set_secure(strm, true);
			if (strstr(prm, "RTCP"))
				(void)stream_start_rtcp(strm);
			const int err = audio_update(call->audio);
			if (err)
				_warning("call: secure: could not start audio:"
					 " %m\n", err);
		}
		else {
			_info("call: mediaenc: no match for stream (%s)\n",
			      prm);
		}
	}
	if (str_isset(prm))
		call_event_raise(call, CALL_EVENT_MENC, "%u,%s", event, prm);
	else
		call_event_raise(call, CALL_EVENT_MENC, "%u", event);
}

void call_menc_error_h(int err, void *arg)
{
	struct call *call = (struct call *)arg;

	_warning("call: mediaenc '%s' error: %m\n", call->acc->mediaenc, err);
	call_stop_media(call);
	call_event_raise(call, CALL_EVENT_CLOSED, "mediaenc failed");
}

/* Starts or stops the audio by the stream's readiness. */
int start_media(struct call *call)
{
	if (stream_is_ready(audio_stream(call)))
		return audio_update(call->audio);
	// A stream that is not ready is no error. For one that waits for its keys, call_menc_event_h
	// starts the audio later.
	audio_stop(call->audio);
	return 0;
}

// Only lifts the block: nothing is sent again from here, but the next call_modify may send a
// re-INVITE.
void reinv_guard_h(void *arg)
{
	((struct call *)arg)->reinv_pending = false;
}

void reinvite_h(void *arg)
{
	struct call *call = (struct call *)arg;
	struct stream *strm = audio_stream(call);

	// If the stream already has the wanted direction, the timer has nothing to negotiate.
	// Otherwise the direction is set before call_modify, which encodes the offer from the call's
	// SDP session.
	if (stream_ldir(strm) == call->estadir)
		return;
	stream_set_ldir(strm, call->estadir);
	(void)call_modify(call);
}

/* What an answer came in: "200 OK" or "ACK". */
int print_carrier(struct re_printf *pf, const struct sip_msg *msg)
{
	return msg->scode ? re_hprintf(pf, "%u %r", msg->scode, &msg->reason)
			  : re_hprintf(pf, "%r", &msg->met);
}

/* An answer that the call cannot use ends it as soon as the SIP handler
 * that carries it has returned (the session, taking it as answered, then
 * sends a BYE; a close already due stays as it is): with 488, the status
 * of an offer refused for the same fault, which a REFER that the call
 * serves hears too, and none of it reaches the media. True when
 * refused. */
bool refuse_answer(struct call *call, const struct sip_msg *msg)
{
	struct sdp_refusal r;
	const int err = call_answer_check(call, msg, &r);
	// Only these two codes mean that the answer itself is at fault. Another failure of the check,
	// such as ENOMEM, returns false and the answer is processed as usual.
	if (err != EPROTO && err != EBADMSG)
		return false;
	_info("call: answer in %H refused: %s\n", print_carrier, msg, r.text);
	call->scode = 488;
	(void)call_notify_sipfrag(call, call->scode, "Not Acceptable Here");
	call_stop_media(call);
	call_set_close_stats(call);
	// str_dup returns 0 on success, so the close is scheduled only when its reason could be
	// stored, and a reason stored earlier is kept.
	if (!call->defer_close && !str_dup(&call->defer_close, r.reason))
		call_defer(call);
	return true;
}

} // namespace

// Without an encryption module or its session handler this succeeds and creates nothing. It has to
// run before call_streams_alloc, which hands call->mencs to the streams. The third argument is
// true when this side makes the offer.
int call_menc_alloc(struct call *call)
{
	const struct menc *menc = call->acc->enc_module;
	if (!menc || !menc->sessh)
		return 0;
	const int err = menc->sessh(&call->mencs, call->sdp, !call->got_offer,
				    call_menc_event_h, call_menc_error_h, call);
	if (err)
		_warning("call: mediaenc session: %m\n", err);
	return err;
}

int call_streams_alloc(struct call *call)
{
	if (!call)
		return EINVAL;
	// A second call keeps the existing audio and succeeds.
	if (call->audio)
		return 0;

	const struct account *acc = call->acc;
	struct stream_param prm = {};
	prm.use_rtp = call->use_rtp;
	prm.rtcp_mux = acc->rtcp_mux;
	prm.af = call->af;
	prm.cname = call->local_uri;
	prm.menc = acc->enc_module;
	prm.menc_sess = call->mencs;

	const struct audio_line line = {acc->ausrc_mod, acc->ausrc_dev,
					acc->auplay_mod, acc->auplay_dev,
					(uint8_t)acc->autelev_pt};
	int err = audio_alloc(&call->audio, &call->streaml, &prm, call->cfg,
			      &line, call->sdp, acc->ptime, account_aucodecl(acc),
			      !call->got_offer, call_audio_event_h, call_audio_error_h,
			      call);
	if (err)
		return err;
	audio_set_fallback_handler(call->audio, call_audio_fallback_h);

	for (struct le *le = call->streaml.head; le; le = le->next)
		stream_set_session_handlers((struct stream *)le->data,
					    rtpestab_h, rtcp_h, call_stream_error_h,
					    call);
	return 0;
}

int call_sdp_get(const struct call *call, struct mbuf **descp, bool offer)
{
	if (!call || !descp)
		return EINVAL;
	return sdp_encode(descp, call->sdp, offer);
}

namespace {

/* Narrows the body of msg to its SDP; the caller puts back its position
 * and end. */
int narrow_to_sdp(const struct sip_msg *msg)
{
	if (msg_ctype_cmp(&msg->ctyp, "multipart", "mixed"))
		return sdp_decode_multipart(&msg->ctyp.params, msg->mb);
	return 0;
}

} // namespace

// The text points into the message's own buffer and is not copied, so it is valid only as long as
// the message. Position and end are put back on failure too, so that later readers find the whole
// body.
int call_sdp_text(const struct sip_msg *msg, struct pl *text)
{
	struct mbuf *mb = msg->mb;
	const size_t pos = mb->pos, end = mb->end;
	const int err = narrow_to_sdp(msg);
	text->p = (const char *)mbuf_buf(mb);
	text->l = mbuf_get_left(mb);
	mb->pos = pos;
	mb->end = end;
	return err;
}

int call_sdp_decode(struct sdp_session *sdp, const struct sip_msg *msg,
		    bool offer)
{
	struct mbuf *mb = msg->mb;
	const size_t pos = mb->pos, end = mb->end;

	// Stays null when no line had to be dropped, and the message's own buffer is then decoded. The
	// buffer's bounds are restored on every path because one message can be decoded twice:
	// call_answer_h first has it checked on a copy of the session, then applies it.
	struct mbuf *cleaned = nullptr;
	int err = narrow_to_sdp(msg);
	if (!err)
		err = sdp_drop_bad_rtpmaps(&cleaned, mb);
	if (!err)
		err = sdp_decode(sdp, cleaned ? cleaned : mb, offer);
	mem_deref(cleaned);
	mb->pos = pos;
	mb->end = end;
	return err;
}

int call_sdp_apply(struct call *call)
{
	audio_sdp_attr_decode(call->audio);

	int err = 0;
	for (struct le *le = call->streaml.head; le; le = le->next) {
		struct stream *strm = (struct stream *)le->data;
		// Every stream is tried even after one fails. The codes are ORed together, so the result
		// tells only zero from non-zero: 22 and 12 would give 30, which is neither error.
		err |= stream_update(strm);
		if (stream_is_ready(strm))
			err |= stream_start_rtcp(strm);
	}
	return err;
}

int call_update_media(struct call *call)
{
	int err = call_sdp_apply(call);
	err |= start_media(call);
	return err;
}

// Starts the audio that call_answer_h leaves out when the first 2xx arrives.
void call_start_media_estab(struct call *call)
{
	(void)start_media(call);
}

void call_arm_reinvite(struct call *call)
{
	// The random part is 0 to 99, so an incoming call waits 50 to 149 ms and an outgoing one 200
	// to 299 ms. The ranges do not overlap, which keeps two ends that arm at the same moment from
	// sending crossing re-INVITEs.
	const uint64_t delay = REINV_DELAY_MS + rand_u16() % REINV_SPREAD_MS +
			       (call->outgoing ? REINV_OUTGOING_MS : 0);
	tmr_start(&call->tmr_reinv, delay, reinvite_h, call);
}

int call_answer_h(const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	_debug("call: got SDP answer (%zu bytes)\n", mbuf_get_left(msg->mb));
	call->got_offer = false;
	if (call->state == CALL_STATE_ESTABLISHED ||
	    call->state == CALL_STATE_TRANSFER) {
		// In an established call this answers our own re-INVITE, so the next one may go and the
		// guard is no longer needed.
		call->reinv_pending = false;
		tmr_cancel(&call->tmr_reinv_guard);
	}
	if (refuse_answer(call, msg))
		return 0;
	// Raised for the first 2xx only: an answer in a provisional response, such as a 183 with early
	// media, passes without it.
	if (call->state != CALL_STATE_ESTABLISHED &&
	    call->state != CALL_STATE_TRANSFER &&
	    msg->scode >= 200 && msg->scode < 300) {
		call_event_raise(call, CALL_EVENT_ANSWERED, "%s",
				 call->peer_uri);
	}

	int err = call_sdp_decode(call->sdp, msg, false);
	if (err) {
		_warning("call: could not decode SDP answer: %m\n", err);
		return err;
	}
	stream_set_sip_source(audio_strm(call->audio), &msg->src);

	// An answer can only end a remote hold; starting one is left to the peer's offers in
	// call_offer_h.
	if (call->state == CALL_STATE_ESTABLISHED && call->remote_hold &&
	    can_send(call)) {
		call->remote_hold = false;
		(void)bevent_call_emit(BEVENT_CALL_RESUME, call, nullptr);
	}

	_debug("call: update media\n");
	err = bevent_call_emit(BEVENT_CALL_REMOTE_SDP, call, "answer");
	if (err)
		return err;
	/* The ACK to a 2xx leaves right after this handler: the audio starts
	 * once the call is established, so its set-up never delays the ACK. */
	if (msg->scode >= 200 && msg->scode < 300 &&
	    call->state != CALL_STATE_ESTABLISHED &&
	    call->state != CALL_STATE_TRANSFER)
		return call_sdp_apply(call);
	return call_update_media(call);
}

int call_offer_h(struct mbuf **descp, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;
	// An empty body means that the peer wants the offer from us: the media are left alone and the
	// description encoded below is an offer instead of an answer.
	const bool offer = mbuf_get_left(msg->mb) > 0;
	int err;

	if (offer) {
		// Read before decoding, which changes the negotiated direction. For example, with sendrecv
		// in place a sendonly offer leaves us recvonly: could_send is true, sends is false, and
		// the call is on remote hold.
		const bool could_send = can_send(call);
		call->got_offer = true;
		err = call_sdp_decode(call->sdp, msg, true);
		if (err) {
			_warning("call: reinvite: could not decode SDP offer:"
				 " %m\n", err);
			return err;
		}
		stream_set_sip_source(audio_strm(call->audio), &msg->src);

		if (call->state == CALL_STATE_ESTABLISHED) {
			const bool sends = can_send(call);
			if (could_send && !sends) {
				call->remote_hold = true;
				(void)bevent_call_emit(BEVENT_CALL_HOLD, call,
						       nullptr);
			}
			else if (!could_send && sends) {
				call->remote_hold = false;
				(void)bevent_call_emit(BEVENT_CALL_RESUME,
						       call, nullptr);
			}
		}

		// An error from the event keeps the media from being updated and fails the offer.
		err = bevent_call_emit(BEVENT_CALL_REMOTE_SDP, call, "offer");
		if (!err)
			err = call_update_media(call);
		if (err) {
			_warning("call: reinvite - update media "
				 "failed/rejected (%m)\n", err);
			return err;
		}
	}

	_info("call: got %r%s audio-video: %s-%s\n", &msg->met,
	      offer ? " (SDP Offer)" : "",
	      sdp_dir_name(sdp_media_rdir(stream_sdpmedia(audio_stream(call)))),
	      sdp_dir_name(SDP_INACTIVE));

	err = sdp_encode(descp, call->sdp, !offer);
	if (!err)
		(void)bevent_call_emit(BEVENT_CALL_LOCAL_SDP, call,
				       offer ? "answer" : "offer");
	return err;
}

// When a re-INVITE is not allowed now (no session, not established, or one still unanswered),
// nothing is sent and only the local media are updated.
int call_modify(struct call *call)
{
	if (!call)
		return EINVAL;

	_debug("call: modify\n");
	if (call_refresh_allowed(call)) {
		int err = bevent_call_emit(BEVENT_CALL_LOCAL_SDP, call, "offer");
		if (err)
			return err;

		struct mbuf *desc = nullptr;
		err = sdp_encode(&desc, call->sdp, true);
		if (!err)
			err = sipsess_modify(call->sess, desc);
		// The session holds its own reference to the description, so ours is dropped whether or
		// not the sending worked.
		mem_deref(desc);
		if (err)
			return err;
		// Set only once the request was accepted for sending, so a failed attempt does not block
		// the next.
		call->reinv_pending = true;
		tmr_start(&call->tmr_reinv_guard, REINV_GUARD_MS,
			  reinv_guard_h, call);
	}
	return call_update_media(call);
}

int call_hold(struct call *call, bool hold)
{
	if (!call || !call->sess)
		return EINVAL;
	if (call->on_hold == hold)
		return 0;

	_info("call: %s %s\n", hold ? "hold" : "resume", call->peer_uri);
	call->on_hold = hold;
	// The streams change direction before call_modify so that its offer already carries the hold
	// or the resume.
	for (struct le *le = call->streaml.head; le; le = le->next)
		stream_hold((struct stream *)le->data, hold);
	return call_modify(call);
}

// Sends nothing itself: the direction reaches the peer with the next description. It is also kept
// in estadir, which reinvite_h compares with the stream's direction. vdir has no effect.
int call_set_media_direction(struct call *call, enum sdp_dir adir,
			     enum sdp_dir vdir)
{
	if (!call)
		return EINVAL;
	call->estadir = adir;
	stream_set_ldir(audio_stream(call), adir);
	return 0;
}

bool call_refresh_allowed(const struct call *call)
{
	if (!call || !call->sess || call->reinv_pending)
		return false;
	// A call in transfer still has its session up, so it may be renegotiated like an established
	// one.
	return call->state == CALL_STATE_ESTABLISHED ||
	       call->state == CALL_STATE_TRANSFER;
}

int call_reset_transp(struct call *call, const struct sa *laddr)
{
	if (!call || !laddr)
		return EINVAL;
	// The address is copied and put into the SDP session first, so that the re-INVITE from
	// call_modify offers the new one.
	call->laddr = *laddr;
	sdp_session_set_laddr(call->sdp, laddr);
	return call_modify(call);
}

// The result points into the call and must not be used after the call is released.
const struct sa *call_laddr(const struct call *call)
{
	return call ? &call->laddr : nullptr;
}
