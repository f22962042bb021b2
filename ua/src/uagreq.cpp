// Incoming requests of the agent group: which user agent a request is
// for, the origin check, new INVITEs and their acceptance, OPTIONS,
// out-of-dialog REFER and SUBSCRIBE, and the digest check that a user
// agent demands as a server.
#include "ua.h"
#include "account.h"
#include "bevent.h"
#include "conf.h"
#include "log.h"
#include "call.h"
#include "reg.h"
#include "sdp.h"

#include <cstring>

namespace {

// A realm is cut to 31 characters, a nonce is accepted for 300 seconds after its creation, and the
// hash key is 16 bytes long.
enum {
	REALM_MAX = 31,
	NONCE_TTL_S = 300,
	NONCE_KEY_SIZE = 16,
};

// The key is drawn once per process and shared by make_nonce() and nonce_valid(). Replacing it
// while running would invalidate every nonce handed out so far, and clients would be challenged
// again.
uint8_t nonce_key[NONCE_KEY_SIZE];
bool nonce_key_set;

/* A nonce is its creation time and a keyed hash of it, so that any
 * nonce of ours is recognised for a while without keeping it. */
int nonce_hash(uint8_t md[MD5_SIZE], uint32_t t)
{
	// The key is made on first use, whichever of the two callers comes first. A nonce from an
	// earlier run of the process therefore fails the hash comparison.
	if (!nonce_key_set) {
		rand_bytes(nonce_key, sizeof(nonce_key));
		nonce_key_set = true;
	}
	return md5_printf(md, "%08x:%w", t, nonce_key, sizeof(nonce_key));
}

int make_nonce(char *buf, size_t size)
{
	uint8_t md[MD5_SIZE];
	// Monotonic seconds, not wall-clock time, so setting the system clock neither expires nor
	// revives a nonce. nonce_valid() has to read the same clock.
	const uint32_t t = (uint32_t)(mono_ms() / 1000);
	int err = nonce_hash(md, t);
	if (err)
		return err;
	// Eight hex digits of time and 32 of hash give 40 characters, so the caller's buffer needs 41
	// bytes with the terminator. A shorter buffer ends in ENOMEM.
	return re_snprintf(buf, size, "%08x%w", t, md, sizeof(md)) < 0
		? ENOMEM : 0;
}

bool nonce_valid(const struct pl *nonce)
{
	char hex[2 * MD5_SIZE + 1];
	uint8_t md[MD5_SIZE];
	// The exact length is checked first because the fixed offsets below read 8 and then 32
	// characters from text that the peer sent.
	if (nonce->l != 8 + 2 * MD5_SIZE)
		return false;
	const struct pl tpl = {nonce->p, 8};
	const uint32_t t = pl_x32(&tpl);
	const uint32_t now = (uint32_t)(mono_ms() / 1000);
	// The subtraction is unsigned, so a time in the future is refused too. With now = 1300, t =
	// 1000 gives 300 and passes, t = 999 gives 301 and fails, and t = 1301 wraps to 4294967295 and
	// fails.
	if (now - t > NONCE_TTL_S || nonce_hash(md, t))
		return false;
	(void)re_snprintf(hex, sizeof(hex), "%w", md, sizeof(md));
	// The remaining 32 digits must equal the hash recomputed from the claimed time. A changed time
	// without the matching hash is thus refused. Letter case of the hex digits does not matter.
	const struct pl given = {nonce->p + 8, 2 * MD5_SIZE};
	return !pl_strcasecmp(&given, hex);
}

// Builds user@host of the account and cuts it to the buffer. uas_req_auth() uses the same cut
// string in the challenge, in the comparison with the client's realm and in the hash, so a long
// address still agrees with itself. If the formatting fails, the realm stays an empty string.
void make_realm(char *realm, size_t size, const struct account *acc)
{
	char *full = nullptr;
	realm[0] = '\0';
	if (re_sdprintf(&full, "%r@%r", &acc->luri.user, &acc->luri.host))
		return;
	str_ncpy(realm, full, size);
	mem_deref(full);
}

/* The Contact of a reply: the user agent at the address and transport
 * on which the request arrived. */
struct contact_arg {
	// Both pointers are borrowed, and the struct lives on the caller's stack. It only has to last
	// for the reply call that prints it.
	const struct sip_msg *msg;
	const struct ua *ua;
};

// Print handler for %H. It writes the whole header with its line end, so the formats that use it
// add no line break of their own after it.
int print_contact_h(struct re_printf *pf, const struct contact_arg *c)
{
	return re_hprintf(pf, "Contact: <sip:%s@%J%s>\r\n", ua_cuser(c->ua),
			  &c->msg->dst, sip_transp_param(c->msg->tp));
}

/* Hosts of the same address family (a host that is no address matches
 * any), not one link-local IPv6 address against a global one. */
bool host_af_matches(const struct account *acc, const struct sip_msg *msg)
{
	struct sa a, b;
	// sa_set() fails for a host that is not a numeric address, which is how a domain name is told
	// apart here. No lookup takes place.
	const bool a_ip = !sa_set(&a, &acc->luri.host, 0);
	const bool b_ip = !sa_set(&b, &msg->uri.host, 0);
	if (!a_ip || !b_ip)
		return true;
	if (sa_af(&a) != sa_af(&b))
		return false;
	// Both are IPv6 at this point. A link-local address pairs only with another link-local one.
	if (sa_af(&a) == AF_INET6 &&
	    sa_is_linklocal(&a) != sa_is_linklocal(&b))
		return false;
	return true;
}

// An account whose URI has no transport parameter takes requests over any transport. One with
// transport=tcp does not match a request that came over UDP.
bool transport_matches(const struct account *acc, const struct sip_msg *msg)
{
	struct pl tp;
	if (msg_param_decode(&acc->luri.params, "transport", &tp))
		return true;
	return !pl_strcasecmp(&tp, sip_transp_name(msg->tp));
}

/* A refused INVITE: the bus hears the status line that it gets. */
void refuse(const struct sip_msg *msg, uint16_t scode, const char *reason)
{
	(void)bevent_sip_msg_emit(BEVENT_SIPSESS_FAILED, msg, "%u %s", scode,
				  reason);
	(void)sip_treply(nullptr, uag_sip(), msg, scode, reason);
}

/* The first option tag of the Require headers that the user agent does
 * not support. */
struct require_ctx {
	const struct ua *ua;
	// Points into the header text of the message, so it is valid only as long as the message is.
	struct pl tag;
};

// Header walk callback: returning true stops the walk with the offending tag stored in the
// context, false goes on to the next Require header.
bool require_h(const struct sip_hdr *hdr, const struct sip_msg *msg,
	       void *arg)
{
	struct require_ctx *ctx = (struct require_ctx *)arg;
	struct pl rest = hdr->val, tag;
	// Tags are separated by commas, blanks or tabs. For "100rel, foo" the first round finds
	// "100rel" and the second "foo"; an empty value yields no tag and so no objection.
	while (!re_regex(rest.p, rest.l, "[^, \t]+", &tag)) {
		if (!ua_has_extension(ctx->ua, &tag)) {
			ctx->tag = tag;
			return true;
		}
		// The step covers the separators before the tag as well as the tag. With ", foo" left, the
		// tag starts at 2 and is 3 long, so 5 characters are skipped and the loop ends.
		pl_advance(&rest, (size_t)(tag.p + tag.l - rest.p));
	}
	return false;
}

/* The first option tag of msg's Require headers that ua lacks. */
bool unsupported_tag(const struct ua *ua, const struct sip_msg *msg,
		     struct pl *tag)
{
	struct require_ctx req = {ua, PL_INIT};
	// No header at which require_h() stopped means that each required tag is supported, or that
	// none was required. The output tag is then left untouched.
	if (!sip_msg_hdr_apply(msg, true, SIP_HDR_REQUIRE, require_h, &req))
		return false;
	*tag = req.tag;
	return true;
}

void reply_420(const struct sip_msg *msg, const struct pl *tag)
{
	(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 420,
			  "Bad Extension", "Unsupported: %r\r\n"
			  "Content-Length: 0\r\n\r\n", tag);
}

void reply_415(const struct sip_msg *msg)
{
	(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 415,
			  "Unsupported Media Type",
			  "Accept: application/sdp\r\n"
			  "Content-Length: 0\r\n\r\n");
}

bool holds_100rel(const struct sip_msg *msg, enum sip_hdrid id)
{
	return sip_msg_hdr_has_value(msg, id, "100rel");
}

/* No body, an SDP body, or a multipart/mixed body with an SDP part. */
bool offer_type_ok(const struct sip_msg *msg)
{
	// An empty body is accepted because an INVITE may come without an offer.
	if (!mbuf_get_left(msg->mb) ||
	    msg_ctype_cmp(&msg->ctyp, "application", "sdp"))
		return true;
	if (!msg_ctype_cmp(&msg->ctyp, "multipart", "mixed"))
		return false;
	struct mbuf *mb = msg->mb;
	// The multipart decoder narrows the buffer to the SDP part by moving pos and end. Both are
	// saved since this is only a test, and later readers of the message need the whole body.
	const size_t pos = mb->pos, end = mb->end;
	// Success alone is not enough: if the decoder returns zero but the buffer window has not
	// moved, no SDP part was found.
	const bool found = !sdp_decode_multipart(&msg->ctyp.params, mb) &&
			   (mb->pos != pos || mb->end != end);
	mb->pos = pos;
	mb->end = end;
	return found;
}

} // namespace

// Picks the user agent in two passes: first accounts that register, by the contact user, then
// accounts that don't, by transport, address family and account user. An exact match in either
// pass wins over a catch-all. Among catch-alls the first one found is kept, so a registered one
// from the first pass goes before one from the second. Returns null when nothing fits.
struct ua *uag_find_msg(const struct sip_msg *msg)
{
	if (!msg)
		return nullptr;

	struct ua *fallback = nullptr;
	for (struct le *le = uag_list()->head; le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		const struct account *acc = ua_account(ua);
		if (!account_regint(acc))
			continue;
		if (!pl_strcasecmp(&msg->uri.user, ua_local_cuser(ua))) {
			_debug("%H: selected for %r\n", ua_print_uri, ua,
			       &msg->uri.user);
			return ua;
		}
		// A registering catch-all account counts only while it is registered. The search goes on,
		// as a later user agent may match exactly.
		if (!fallback && acc->catchall && ua_isregistered(ua))
			fallback = ua;
	}

	for (struct le *le = uag_list()->head; le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		const struct account *acc = ua_account(ua);
		if (account_regint(acc))
			continue;
		// These checks also bar the account from serving as catch-all, since the request skips it
		// entirely.
		if (!transport_matches(acc, msg) ||
		    !host_af_matches(acc, msg))
			continue;
		if (!pl_casecmp(&msg->uri.user, &acc->luri.user)) {
			_debug("%H: account match for %r\n", ua_print_uri, ua,
			       &msg->uri.user);
			return ua;
		}
		if (!fallback && acc->catchall)
			fallback = ua;
	}

	if (fallback)
		_debug("%H: selected fallback\n", ua_print_uri, fallback);
	return fallback;
}

// Tells whether the request came from an address that the user agent is registered with. The check
// applies only if the transport is in the reg_filt mask and the account asks for it; otherwise any
// source passes.
bool ua_req_check_origin(const struct ua *ua, const struct sip_msg *msg)
{
	if (!ua || !msg)
		return false;
	const struct account *acc = ua_account(ua);
	if (!u32mask_enabled(uag_cfg()->sip.reg_filt, (uint8_t)msg->tp) ||
	    !acc->check_origin)
		return true;

	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next) {
		const struct sa *paddr = reg_paddr((const struct reg *)le->data);
		// Only the address is compared, not the port. A user agent without registrations has
		// nothing to match, so the request is refused.
		if (sa_cmp(paddr, &msg->src, SA_ADDR))
			return true;
	}
	return false;
}

// Answers with the user agent's capabilities. To describe its media it sets up a temporary call,
// takes the SDP offer from it and drops it after the reply; the call is never accepted.
void ua_handle_options(struct ua *ua, const struct sip_msg *msg)
{
	_debug("ua: incoming OPTIONS message from %r (%J)\n", &msg->from.auri,
	       &msg->src);

	struct call *call = nullptr;
	struct mbuf *desc = nullptr;
	const struct sip_hdr *accept = sip_msg_hdr(msg, SIP_HDR_ACCEPT);
	// SDP goes into the reply if Accept is absent or is exactly application/sdp. For another value
	// call and desc stay null, and the 200 goes out without a body and with Content-Length 0.
	if (!accept || !pl_strcasecmp(&accept->val, "application/sdp")) {
		int err = ua_call_alloc(&call, ua, VIDMODE_ON, msg, nullptr,
					nullptr, false);
		if (err) {
			if (err != EAFNOSUPPORT)
				(void)sip_treply(nullptr, uag_sip(), msg, 500,
						 "Call Error");
			return;
		}
		err = call_streams_alloc(call);
		if (!err)
			err = call_sdp_get(call, &desc, true);
		if (err) {
			mem_deref(call);
			return;
		}
	}

	struct contact_arg c = {msg, ua};
	// The length and the body are both taken from desc->end, counted from the start of the buffer,
	// so they agree whatever the read position is.
	int err = sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 200,
			      "OK", "Allow: %H\r\n%H%H%sContent-Length: %zu"
			      "\r\n\r\n%b", ua_print_allowed, ua,
			      ua_print_supported, ua, print_contact_h, &c,
			      desc ? "Content-Type: application/sdp\r\n" : "",
			      desc ? desc->end : (size_t)0,
			      desc ? desc->buf : nullptr,
			      desc ? desc->end : (size_t)0);
	if (err)
		_warning("ua: reply to OPTIONS failed (%m)\n", err);
	mem_deref(desc);
	mem_deref(call);
}

// Handles a REFER outside a dialog. True means the request is dealt with, false leaves it to other
// listeners. The event goes out only after the digest check has passed and the 202 was sent.
bool ua_handle_refer(struct ua *ua, const struct sip_msg *msg)
{
	_debug("ua: incoming REFER message from %r (%J)\n", &msg->from.auri,
	       &msg->src);

	const struct sip_hdr *sub = sip_msg_hdr(msg, SIP_HDR_REFER_SUB);
	// Without an implicit subscription there is nothing to send NOTIFYs for, so only a REFER that
	// says Refer-Sub: false is taken.
	if (!sub || pl_strcasecmp(&sub->val, "false")) {
		_debug("ua: out of dialog REFER with subscription not "
		       "supported by %s\n", "ua_handle_refer");
		return false;
	}

	const struct sip_hdr *to = sip_msg_hdr(msg, SIP_HDR_REFER_TO);
	if (!to) {
		_warning("call: bad REFER request from %r\n", &msg->from.auri);
		(void)sip_treply(nullptr, uag_sip(), msg, 400,
				 "Missing Refer-To header");
		return true;
	}

	// A nonzero result means the sender has not authenticated. uas_req_auth() does the answering
	// itself, so no second reply may be sent here.
	if (uas_req_auth(ua, msg))
		return true;

	struct contact_arg c = {msg, ua};
	int err = sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 202,
			      "Accepted",
			      "%HRefer-Sub: false\r\nContent-Length: 0\r\n\r\n",
			      print_contact_h, &c);
	if (err) {
		_warning("ua: reply to REFER failed (%m)\n", err);
		return true;
	}

	_debug("ua: REFER to %r\n", &to->val);
	(void)bevent_ua_emit(BEVENT_REFER, ua, "%r", &to->val);
	return true;
}

// Returns 0 if the request carries valid credentials for the account. EAUTH leads to a 401 with a
// new nonce, other errors from the hashing to a 403, so callers must not reply after a failure.
int uas_req_auth(const struct ua *ua, const struct sip_msg *msg)
{
	if (!ua || !msg)
		return EINVAL;

	const struct account *acc = ua_account(ua);
	char realm[REALM_MAX + 1];
	make_realm(realm, sizeof(realm), acc);

	// Failure is the starting value: a missing header, an account without uas_user, a wrong realm
	// or an expired nonce all leave it in place and lead to the challenge.
	int err = EAUTH;
	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_AUTHORIZATION);
	struct httpauth_digest_resp resp;
	// The order matters: resp is filled by the decode, so the realm, nonce and user name can be
	// read only after it succeeded.
	if (hdr && acc->uas_user &&
	    !httpauth_digest_response_decode(&resp, &hdr->val) &&
	    !pl_strcmp(&resp.realm, realm) && nonce_valid(&resp.nonce) &&
	    !pl_strcasecmp(&resp.username, acc->uas_user)) {
		uint8_t ha1[MD5_SIZE];
		// The user name is compared without regard to case but hashed as the client wrote it,
		// because the client computed its response from that spelling.
		err = md5_printf(ha1, "%r:%s:%s", &resp.username, realm,
				 acc->uas_pass ? acc->uas_pass : "");
		if (!err && httpauth_digest_response_auth(&resp, &msg->met,
							  ha1))
			err = EAUTH;
	}
	if (!err)
		return 0;

	if (err == EAUTH) {
		char nonce[8 + 2 * MD5_SIZE + 1];
		_debug("ua: %r Unauthorized for %s\n", &msg->met, realm);
		if (!make_nonce(nonce, sizeof(nonce)))
			(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg,
					  false, 401, "Unauthorized",
					  "WWW-Authenticate: Digest "
					  "realm=\"%s\", nonce=\"%s\", "
					  "qop=\"auth\"\r\n"
					  "Content-Length: 0\r\n\r\n",
					  realm, nonce);
		return EAUTH;
	}

	_info("ua: %r forbidden for %s\n", &msg->met, realm);
	(void)sip_treply(nullptr, uag_sip(), msg, 403, "Forbidden");
	return err;
}

// Turns an INVITE into a call of this user agent. It returns 0 also when the INVITE was answered
// with 482, so success does not imply that a call exists.
int ua_accept(struct ua *ua, const struct sip_msg *msg)
{
	if (!ua || !msg)
		return EINVAL;

	// Guards against accepting the same INVITE twice. No reply is sent here, since the session
	// already belongs to the existing call.
	for (struct le *le = list_tail(ua_calls(ua)); le; le = le->prev) {
		if (call_sess_cmp((const struct call *)le->data, msg)) {
			_warning("ua: call was already created\n");
			return EINVAL;
		}
	}
	/* An INVITE with the Call-ID of a call in progress (a call placed
	 * for a REFER come back, one INVITE forked to two lines) is refused
	 * before anything of its offer is looked at, never made a second
	 * call of that id. */
	if (call_id_in_progress(&msg->callid)) {
		_info("ua: INVITE from %r with the Call-ID of a call in "
		      "progress refused\n", &msg->from.auri);
		(void)sip_treply(nullptr, uag_sip(), msg, 482, "Loop Detected");
		return 0;
	}

	char *local_uri = nullptr;
	struct call *call = nullptr;
	int err = pl_strdup(&local_uri, &msg->to.auri);
	if (!err)
		err = ua_call_alloc(&call, ua, VIDMODE_ON, msg, nullptr,
				    local_uri, true);
	mem_deref(local_uri);
	if (err) {
		_warning("ua: call_alloc: %m\n", err);
		if (err != EAFNOSUPPORT)
			(void)sip_treply(nullptr, uag_sip(), msg, 500,
					 "Call Error");
		return err;
	}

	struct list hdrs = LIST_INIT;
	// Only headers that the user agent is set to pass on end up in the list, and it is emptied on
	// success and failure alike.
	err = ua_xhdr_copy(ua, msg, &hdrs);
	if (!err && !list_isempty(&hdrs))
		err = call_set_custom_hdrs(call, &hdrs);
	list_flush(&hdrs);
	if (!err)
		err = call_accept(call, uag_sipsess_sock(), msg);
	// The half-made call is dropped before the reply. EBADMSG gives the peer a 400, any other
	// error a 500.
	if (err) {
		mem_deref(call);
		/* An offer that does not parse is the peer's fault. */
		if (err == EBADMSG)
			(void)sip_treply(nullptr, uag_sip(), msg, 400,
					 "Bad Request");
		else
			(void)sip_treply(nullptr, uag_sip(), msg, 500,
					 "Call Error");
	}
	return err;
}

// Entry point for new INVITEs. The checks run in order and the first that fails answers and ends
// the handling: Via branch, user agent, origin, call limit, required extensions, body type,
// reliable provisional responses. What needs the user agent has to come after uag_find_msg().
void uag_sipsess_conn_handler(const struct sip_msg *msg, void *arg)
{
	_debug("ua: sipsess connect via %s %J --> %J\n",
	       sip_transp_name(msg->tp), &msg->src, &msg->dst);

	static const char magic[] = "z9hG4bK";
	const struct pl *branch = &msg->via.branch;
	// The length is tested before memcmp() because the branch is a slice of the message without a
	// terminator.
	if (branch->l < sizeof(magic) - 1 ||
	    memcmp(branch->p, magic, sizeof(magic) - 1)) {
		_info("ua: received INVITE with incorrect Via branch.\n");
		refuse(msg, 606, "Not Acceptable");
		return;
	}

	struct ua *ua = uag_find_msg(msg);
	if (!ua) {
		_info("ua: %r: UA not found: %H\n", &msg->from.auri, uri_encode,
		      &msg->uri);
		refuse(msg, 404, "Not Found");
		return;
	}
	if (!ua_req_check_origin(ua, msg)) {
		refuse(msg, 403, "Forbidden");
		return;
	}

	const uint32_t max = uag_cfg()->call.max_calls;
	// A limit of 0 means no limit. With a limit of 4, a fourth call passes (3 + 1 = 4) and a fifth
	// is refused (4 + 1 > 4). The count covers the calls of all user agents.
	if (max && uag_call_count() + 1 > max) {
		_info("ua: rejected call from %r (maximum %d calls)\n",
		      &msg->from.auri, max);
		refuse(msg, 486, "Max Calls");
		return;
	}

	struct pl tag;
	// refuse() can't be used here as the reply has to carry an Unsupported header, so the event is
	// emitted separately before it.
	if (unsupported_tag(ua, msg, &tag)) {
		_info("ua: call from %r rejected with 420 -- option-tag '%r' "
		      "not supported\n", &msg->from.auri, &tag);
		(void)bevent_sip_msg_emit(BEVENT_SIPSESS_FAILED, msg,
					  "420 Bad Extension");
		reply_420(msg, &tag);
		return;
	}

	if (!offer_type_ok(msg)) {
		_info("ua: call from %r rejected with 415 -- body %r\n",
		      &msg->from.auri, &msg->ctyp.type);
		(void)bevent_sip_msg_emit(BEVENT_SIPSESS_FAILED, msg,
					  "415 Unsupported Media Type");
		reply_415(msg);
		return;
	}

	// If the account demands reliable provisional responses, the caller must name 100rel in either
	// Supported or Require.
	if (ua_account(ua)->rel100_mode == REL100_REQUIRED &&
	    !holds_100rel(msg, SIP_HDR_SUPPORTED) &&
	    !holds_100rel(msg, SIP_HDR_REQUIRE)) {
		_info("ua: call from %r rejected with 421 -- option-tag '%s' "
		      "not supported by remote\n", &msg->from.auri, "100rel");
		(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 421,
				  "Extension required", "Require: 100rel\r\n"
				  "Content-Length: 0\r\n\r\n");
		return;
	}

	// With call.accept set the call is created right here. Otherwise only the event goes out,
	// carrying the message, and no call is made at this point.
	if (uag_cfg()->call.accept)
		(void)ua_accept(ua, msg);
	else
		(void)bevent_sip_msg_emit(BEVENT_SIPSESS_CONN, msg,
					  "incoming call");
}

namespace {

/* An UPDATE in the dialog of one of the user agent's calls; 481 when it
 * is in none. */
void ua_handle_update(struct ua *ua, const struct sip_msg *msg)
{
	// The extension and body checks come before the dialog search, so a call sees only an UPDATE
	// that passed both.
	struct pl tag;
	if (unsupported_tag(ua, msg, &tag)) {
		reply_420(msg, &tag);
		return;
	}
	if (!offer_type_ok(msg)) {
		reply_415(msg);
		return;
	}
	for (struct le *le = list_head(ua_calls(ua)); le; le = le->next)
		if (call_update((struct call *)le->data, msg))
			return;
	(void)sip_treply(nullptr, uag_sip(), msg, 481,
			 "Call/Transaction Does Not Exist");
}

} // namespace

// Runs ahead of the session layer, being registered first. True means the request has been
// answered, false passes it on.
bool uag_request_handler(const struct sip_msg *msg, void *arg)
{
	// The BYE is only looked at, so that its call can note what it says. It must go on to the
	// session layer, which ends the session.
	if (!pl_strcmp(&msg->met, "BYE")) {
		uag_closing_request(msg);
		return false;
	}

	const bool options = !pl_strcmp(&msg->met, "OPTIONS");
	const bool update = !pl_strcmp(&msg->met, "UPDATE");
	// Other methods pass on untouched, before any user agent is looked up, so they get no 404 or
	// 403 from here.
	if (!options && !update && pl_strcmp(&msg->met, "REFER"))
		return false;

	struct ua *ua = uag_find_msg(msg);
	if (!ua) {
		(void)sip_treply(nullptr, uag_sip(), msg, 404, "Not Found");
		return true;
	}
	if (!ua_req_check_origin(ua, msg)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 403, "Forbidden");
		return true;
	}

	if (options) {
		ua_handle_options(ua, msg);
		return true;
	}
	if (update) {
		ua_handle_update(ua, msg);
		return true;
	}
	// A To tag marks a REFER inside a dialog, which is left to the listeners after this one. It
	// has passed the user agent and origin checks above by then.
	if (!pl_isset(&msg->to.tag))
		return ua_handle_refer(ua, msg);
	return false;
}

// No event package is served: a known user agent answers 405 with its allowed methods, an unknown
// one 404. Both paths return true, so the request goes no further.
bool uag_subscribe_handler(const struct sip_msg *msg, void *arg)
{
	struct ua *ua = uag_find_msg(msg);
	if (!ua) {
		_warning("subscribe: no UA found for %r\n", &msg->uri.user);
		(void)sip_treply(nullptr, uag_sip(), msg, 404, "Not Found");
		return true;
	}
	(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 405,
			  "Method Not Allowed",
			  "Allow: %H\r\nContent-Length: 0\r\n\r\n",
			  ua_print_allowed, ua);
	return true;
}
