// An offer is checked whole before anything of the call changes: in the
// first INVITE, a re-INVITE or an UPDATE, an offer whose port, connection
// or RTCP address or family the call cannot use, that has no media line or
// that leaves no voice codec in common, is refused with 488 and a Warning
// that names what is wrong, and the call's media go on as they were. An answer
// goes through the same checks before the media take it.
#include "call_priv.h"
#include "account.h"
#include "audio.h"
#include "log.h"
#include "sdp.h"
#include "siplisten.h"
#include "stream.h"
#include "ua.h"

#include <cstdarg>

enum {
	DISCARD_PORT = 9,
	WARN_FIELD_MAX = 40,
	/* RFC 3261 20.43 */
	WARN_ADDRESS_FORMAT = 301,
	WARN_MEDIA_FORMAT = 305,
	WARN_MISC = 399,
};

namespace {

/* Re-INVITEs, seen before libre's session takes them. */
struct sip_lsnr_first *reinvite_lsnr;

/* A remote format that one of the line's voice codecs takes: telephone
 * events alone carry no voice. */
bool voice_format_h(struct sdp_format *fmt, void *arg)
{
	(void)arg;
	return fmt->sup && str_casecmp(fmt->name, "telephone-event");
}

bool has_voice(const struct sdp_media *m)
{
	return m && sdp_media_rport(m) &&
	       sdp_media_format_apply(m, false, nullptr, -1, nullptr, -1, -1,
				      voice_format_h, nullptr);
}

/* A field of the offer for a Warning's quoted text: printable characters
 * but the quote and the backslash, at most WARN_FIELD_MAX of them. */
int print_field(struct re_printf *pf, const struct pl *f)
{
	if (!pl_isset(f))
		return re_hprintf(pf, "(empty)");
	int err = 0;
	for (size_t i = 0; i < f->l && i < WARN_FIELD_MAX && !err; i++) {
		const char c = f->p[i];
		const bool plain = c > ' ' && c < 0x7f && c != '"' && c != '\\';
		err = re_hprintf(pf, "%c", plain ? c : '?');
	}
	return err;
}

int refuse(struct sdp_refusal *r, uint16_t code, const char *reason,
	   const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	(void)re_vsnprintf(r->text, sizeof(r->text), fmt, ap);
	va_end(ap);
	r->warn_code = code;
	r->reason = reason;
	r->no_codec = false;
	return EPROTO;
}

/* A description that names an address (what: "Connection" or "RTCP") in
 * another family than af, the one the call can use. */
int refuse_family_of(struct sdp_refusal *r, const char *what, int af)
{
	return refuse(r, WARN_ADDRESS_FORMAT, "Wrong address family",
		      "%s address not %s", what,
		      af == AF_INET6 ? "IPv6" : "IPv4");
}

int refuse_family(struct sdp_refusal *r, int af)
{
	return refuse_family_of(r, "Connection", af);
}

/* An address that the description names, in another family than af. */
bool other_family(const struct sa *addr, int af)
{
	return sa_isset(addr, SA_ADDR) && sa_af(addr) != af;
}

/* The address that "a=rtcp" names, in another family than af: RTCP
 * would go where the call's socket cannot send. */
bool rtcp_other_family(const struct sdp_media *m, int af)
{
	struct sa rtcp;
	sa_init(&rtcp, AF_UNSPEC);
	sdp_media_raddr_rtcp(m, &rtcp);
	return other_family(&rtcp, af);
}

/* The faults of the text itself, which libre's decoder would hide. A text
 * without a media line is refused once it decodes (*media is then false):
 * one that does not is no session description at all. */
int text_check(const struct call *call, const struct sip_msg *msg,
	       bool *media, struct sdp_refusal *r)
{
	struct pl text, what;
	int err = call_sdp_text(msg, &text);
	if (err)
		return err;
	switch (sdp_text_check(&text, call->acc->rtcp_mux, &what)) {
	case SDP_TEXT_OK:
		return 0;
	case SDP_BAD_PORT:
		return refuse(r, WARN_MISC, "Unusable media port",
			      "Bad media port %H", print_field, &what);
	case SDP_BAD_RTCP_PORT:
		return refuse(r, WARN_MISC, "Unusable media port",
			      "Bad RTCP port %H", print_field, &what);
	case SDP_NO_RTCP_PORT:
		return refuse(r, WARN_MISC, "Unusable media port",
			      "Media port %H leaves no port for RTCP",
			      print_field, &what);
	case SDP_BAD_ADDRESS:
		return refuse(r, WARN_MISC, "Unusable connection address",
			      "Bad connection address %H", print_field, &what);
	case SDP_NO_ADDRESS:
		return refuse(r, WARN_MISC, "Unusable connection address",
			      "No connection address");
	case SDP_NO_MEDIA:
		*media = false;
		return 0;
	case SDP_BAD_TEXT:
		return refuse(r, WARN_MISC, "Bad session description",
			      "Control character in line %H", print_field,
			      &what);
	}
	return 0;
}

/* A session with a copy of the call's audio line, for an offer or an
 * answer to be tried on: the call's own session changes only once it is
 * taken. The copy knows the line's profile as negotiated, not the others
 * that its encryption would take. */
int audio_copy(const struct call *call, struct sdp_session **sessp,
	       struct sdp_media **mp)
{
	const struct sdp_media *cur = stream_sdpmedia(audio_strm(call->audio));
	int err = sdp_session_alloc(sessp, &call->laddr);
	if (!err)
		err = sdp_media_add(mp, *sessp, sdp_media_name(cur),
				    DISCARD_PORT, sdp_media_proto(cur));
	for (struct le *le = list_head(sdp_media_format_lst(cur, true));
	     le && !err; le = le->next) {
		const struct sdp_format *f = (const struct sdp_format *)le->data;
		err = sdp_format_add(nullptr, *mp, false, f->id, f->name,
				     f->srate, f->ch, f->ench, f->cmph, f->data,
				     false, f->params ? "%s" : nullptr,
				     f->params);
	}
	if (err)
		*sessp = (struct sdp_session *)mem_deref(*sessp);
	return err;
}

/* libre takes an answer only into a session that has made its offer. */
int make_offer(struct sdp_session *sess)
{
	struct mbuf *mb = nullptr;
	const int err = sdp_encode(&mb, sess, true);
	mem_deref(mb);
	return err;
}

/* What a session description is to the call. */
enum sdp_role {
	FIRST_OFFER,
	LATER_OFFER,
	ANSWER,
};

/* The description as decoded: a media line (media: the text has one),
 * its family, and a voice codec in common. Port 0 declines the line: in
 * the call's first offer that leaves it no voice, later it stops the
 * call's audio. A first offer is decoded into the call's own session (a
 * call that refuses it is released with it), the others into a copy of
 * its audio line. */
int media_check(const struct call *call, const struct sip_msg *msg,
		enum sdp_role role, bool media, struct sdp_refusal *r)
{
	struct sdp_media *m = stream_sdpmedia(audio_strm(call->audio));
	if (!m)
		return 0;
	const bool initial = role == FIRST_OFFER;
	struct sdp_session *copy = nullptr;
	int err = initial ? 0 : audio_copy(call, &copy, &m);
	if (!err && role == ANSWER)
		err = make_offer(copy);
	if (err) {
		mem_deref(copy);
		return err;
	}

	if (call_sdp_decode(copy ? copy : call->sdp, msg, role != ANSWER)) {
		err = EBADMSG;
		(void)refuse(r, WARN_MISC, "Bad session description",
			     "Session description does not parse");
	}
	else if (!media) {
		err = refuse(r, WARN_MISC, "No media", "No media line");
	}
	else if (other_family(sdp_media_raddr(m), call->af)) {
		err = refuse_family(r, call->af);
	}
	else if (rtcp_other_family(m, call->af)) {
		err = refuse_family_of(r, "RTCP", call->af);
	}
	else if ((initial || sdp_media_rport(m)) && !has_voice(m)) {
		err = refuse(r, WARN_MEDIA_FORMAT,
			     "No common audio or video codecs",
			     "No voice codec in common");
		r->no_codec = true;
	}
	mem_deref(copy);
	return err;
}

/* The text, then the description as decoded. */
int sdp_check(const struct call *call, const struct sip_msg *msg,
	      enum sdp_role role, struct sdp_refusal *r)
{
	if (!call || !msg || !r)
		return EINVAL;
	bool media = true;
	const int err = text_check(call, msg, &media, r);
	return err ? err : media_check(call, msg, role, media, r);
}

/* A request from the peer in the call's dialog. */
bool in_dialog(const struct call *call, const struct sip_msg *msg)
{
	return call->sess && call->id && call->rtag &&
	       !pl_strcmp(&msg->callid, call->id) &&
	       !pl_strcmp(&msg->from.tag, call->rtag) &&
	       (!call->ltag || !pl_strcmp(&msg->to.tag, call->ltag));
}

struct dialog_search {
	const struct sip_msg *msg;
	struct call *found;
};

bool dialog_match(const struct call *call, void *arg)
{
	const struct dialog_search *s = (const struct dialog_search *)arg;
	return !s->found && in_dialog(call, s->msg);
}

void dialog_found(struct call *call, void *arg)
{
	((struct dialog_search *)arg)->found = call;
}

bool reinvite_h(const struct sip_msg *msg, void *arg)
{
	(void)arg;
	if (pl_strcmp(&msg->met, "INVITE") || !pl_isset(&msg->to.tag))
		return false;
	struct dialog_search s = {msg, nullptr};
	uag_filter_calls(dialog_found, dialog_match, &s);
	return s.found && call_offer_screen(s.found, msg);
}

} // namespace

int call_offer_check(const struct call *call, const struct sip_msg *msg,
		     bool initial, struct sdp_refusal *r)
{
	return sdp_check(call, msg, initial ? FIRST_OFFER : LATER_OFFER, r);
}

int call_answer_check(const struct call *call, const struct sip_msg *msg,
		      struct sdp_refusal *r)
{
	return sdp_check(call, msg, ANSWER, r);
}

void call_offer_refuse(const struct sip_msg *msg,
		       const struct sdp_refusal *r)
{
	_info("call: %r offer refused: %s\n", &msg->met, r->text);
	(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 488,
			  "Not Acceptable Here",
			  "Warning: %u %J \"%s\"\r\n"
			  "Content-Length: 0\r\n"
			  "\r\n",
			  r->warn_code, &msg->dst, r->text);
}

void call_offer_refuse_family(const struct sip_msg *msg, int af)
{
	if (!msg)
		return;
	struct sdp_refusal r;
	(void)refuse_family(&r, af == AF_INET6 ? AF_INET : AF_INET6);
	call_offer_refuse(msg, &r);
}

bool call_offer_screen(struct call *call, const struct sip_msg *msg)
{
	if (!call || !msg || !mbuf_get_left(msg->mb) || !in_dialog(call, msg))
		return false;
	struct sdp_refusal r;
	const int err = call_offer_check(call, msg, false, &r);
	if (err != EPROTO && err != EBADMSG)
		return false;
	call_offer_refuse(msg, &r);
	return true;
}

void call_offer_listen(void)
{
	if (reinvite_lsnr)
		return;
	const int err = sip_listen_first(&reinvite_lsnr, uag_sip(), true,
					 reinvite_h, nullptr);
	if (err)
		_warning("call: re-INVITE offers unchecked: %m\n", err);
}
