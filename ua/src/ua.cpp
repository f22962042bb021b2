// User agents: creation from an account line, the contact user, the SIP
// option tags with the Allow, Supported and Require headers built from
// them, the account's custom headers, the calls a user agent places,
// answers and ends, and the end of a user agent.
#include "ua.h"
#include "account.h"
#include "bevent.h"
#include "call.h"
#include "conf.h"
#include "contact.h"
#include "custom_hdrs.h"
#include "log.h"
#include "net.h"
#include "reg.h"
#include "svua.h"

#include <cstdarg>
#include <cstring>

// Builds a user agent from an account line and runs its calls until they end. ua_alloc makes the
// account, the contact user, then the option tags and REGISTER clients, and lists the user agent
// only when all of it worked. Calls in both directions are created by ua_call_alloc, which settles
// the address family and local address and installs call_event_handler, where the call's later
// events come back and are passed on as bevents. The dialling functions hand the peer's address to
// ua_call_alloc through the user agent's dst field, which is unset again afterwards so that it
// can't steer the next call.
enum {
	UA_EXTENSIONS_MAX = 8,
	CUSER_RANDOM_LEN = 15,
	DIAL_SIZE = 64,
	XHDR_NAME_MAX = 255,
};

struct ua {
	struct le le;
	struct account *acc;
	struct list regl;
	// The tail is where ua_answer starts its search and the call that ua_hangupf ends when it is
	// given none.
	struct list calls;
	// These point at the tag strings without copying them, so a tag must outlive the user agent;
	// the string literals in use do.
	struct pl extensionv[UA_EXTENSIONS_MAX];
	size_t extensionc;
	char *cuser;
	// Null until ua_pub_gruu_set; once it is set and not empty, ua_cuser returns it in place of
	// cuser.
	char *pub_gruu;
	struct list xhdr_filter;
	/* Set for a moment while a call is created: the peer's numeric
	 * address, from which the call's local address follows. */
	struct sa dst;
};

namespace {

struct xhdr_name {
	struct le le;
	char *name;
};

void xhdr_destructor(void *arg)
{
	struct xhdr_name *x = (struct xhdr_name *)arg;
	// Also runs for an entry that was not yet linked or named: the list element is zeroed then and
	// the name null, which both calls accept.
	list_unlink(&x->le);
	mem_deref(x->name);
}

/* Every call of the user agent is told closed, then released (which
 * ends its session). */
void close_calls(struct ua *ua)
{
	// Runs from ua_destroy and again from the destructor; calls closed the first time are off the
	// list by then and are not announced twice.
	for (struct le *le = ua->calls.head; le; le = le->next)
		(void)bevent_call_emit(BEVENT_CALL_CLOSED,
				       (struct call *)le->data,
				       "User-Agent deleted");
	list_flush(&ua->calls);
}

void ua_destructor(void *arg)
{
	struct ua *ua = (struct ua *)arg;

	// Also runs for a user agent that ua_alloc gives up halfway. Its memory starts zeroed, so what
	// was not made yet is an empty list or a null pointer.
	list_unlink(&ua->le);
	if (!list_isempty(&ua->regl))
		(void)bevent_ua_emit(BEVENT_UNREGISTERING, ua, nullptr);
	// The calls were created with pointers to this user agent and its account, so they must go
	// before the account does.
	close_calls(ua);
	list_flush(&ua->regl);
	mem_deref(ua->cuser);
	mem_deref(ua->pub_gruu);
	mem_deref(ua->acc);
	// The agent group may close its SIP stack here, so this has to follow the release of the calls
	// and REGISTER clients.
	uag_ua_gone();
	list_flush(&ua->xhdr_filter);
}

void add_extension(struct ua *ua, const char *tag)
{
	// A tag too many is dropped with a warning and the user agent goes on without it.
	// register_client_step, the one caller, adds at most four, provided that the count was reset
	// before it runs again.
	if (ua->extensionc >= UA_EXTENSIONS_MAX) {
		_warning("ua: maximum %zu number of SIP extensions\n",
			 (size_t)UA_EXTENSIONS_MAX);
		return;
	}
	pl_set_str(&ua->extensionv[ua->extensionc++], tag);
}

bool cuser_random_wanted(const struct ua *ua)
{
	bool random = false;
	const struct conf *conf = conf_cur();
	if (conf)
		(void)conf_get_bool(conf, "sip_cuser_random", &random);
	if (random)
		return true;

	for (struct le *le = uag_list()->head; le; le = le->next) {
		const struct ua *other = (const struct ua *)le->data;
		if (!pl_cmp(&other->acc->luri.user, &ua->acc->luri.user))
			return true;
	}
	return false;
}

int make_cuser(struct ua *ua)
{
	const struct pl *user = &ua->acc->luri.user;
	if (!cuser_random_wanted(ua))
		return pl_strdup(&ua->cuser, user);

	// The array's size counts the terminating NUL, hence the -1 below: an index from 0 to 61 picks
	// one of 62 characters. The user "alice" becomes "alice-" and 15 of them.
	static const char alnum[] = "abcdefghijklmnopqrstuvwxyz"
				    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	char rnd[CUSER_RANDOM_LEN + 1];
	for (size_t i = 0; i < CUSER_RANDOM_LEN; i++)
		rnd[i] = alnum[rand_u32() % (sizeof(alnum) - 1)];
	rnd[CUSER_RANDOM_LEN] = '\0';
	return re_sdprintf(&ua->cuser, "%r-%s", user, rnd);
}

/* The option tags and REGISTER clients of the account as it is now. */
int register_client_step(struct ua *ua)
{
	// The order of these steps is the order in the Supported header: with a UUID set and 100rel
	// not disabled it reads "gruu,replaces,norefersub,100rel". When the REGISTER clients fail, the
	// tags after them are missing and the error goes to the caller.
	if (str_isset(uag_cfg()->sip.uuid))
		add_extension(ua, "gruu");
	int err = reg_clients_alloc(ua);
	if (err)
		return err;
	add_extension(ua, "replaces");
	add_extension(ua, "norefersub");
	if (ua->acc->rel100_mode != REL100_DISABLED)
		add_extension(ua, "100rel");
	return 0;
}

/* The connection address and audio port of an SDP offer in a request. */
bool offer_addr(struct sa *dst, const struct sip_msg *msg)
{
	const char *body = (const char *)mbuf_buf(msg->mb);
	const size_t len = mbuf_get_left(msg->mb);
	struct pl ver, addr, port;

	// re_regex returns 0 for a match and takes the first one, so with several c= lines the first
	// in the body counts.
	if (!len || re_regex(body, len, "c=IN IP[46]1 [^ \r\n]+", &ver,
			     &addr))
		return false;
	if (re_regex(body, len, "m=audio [0-9]+ ", &port) &&
	    re_regex(body, len, "m=video [0-9]+ ", &port))
		return false;
	if (sa_set(dst, &addr, (uint16_t)pl_u32(&port)))
		return false;
	// A link-local IPv6 address can't be reached without its interface, which SDP doesn't carry,
	// so the scope is added from the network.
	if (sa_af(dst) == AF_INET6 && sa_is_linklocal(dst) &&
	    net_set_dst_scopeid(svua_network(), dst))
		return false;
	return sa_isset(dst, SA_ADDR);
}

/* The call's address family and local address (set, or left unset for
 * the caller to find). */
int call_address(struct ua *ua, const struct sip_msg *msg, int *af,
		 struct sa *laddr)
{
	struct network *net = svua_network();

	*af = AF_UNSPEC;
	sa_init(laddr, AF_UNSPEC);
	if (msg) {
		// The offer's address comes first, then one already in dst. Failing both, the local
		// address the request arrived on is taken, and the search for a local address below is
		// skipped.
		if (offer_addr(&ua->dst, msg)) {
			_debug("ua: using connection-address %j of SDP offer\n",
			       &ua->dst);
			*af = sa_af(&ua->dst);
		}
		else if (sa_isset(&ua->dst, SA_ADDR)) {
			*af = sa_af(&ua->dst);
		}
		else {
			*laddr = msg->dst;
			*af = sa_af(laddr);
		}
	}
	else if (sa_isset(&ua->dst, SA_ADDR)) {
		*af = sa_af(&ua->dst);
	}
	else if (!account_regint(ua->acc)) {
		*af = net_af(net);
	}
	else {
		// An account that registers uses the local address of its first registration in force.
		// While there is none, the family stays AF_UNSPEC and the default at the end decides.
		for (struct le *le = ua->regl.head; le; le = le->next) {
			const struct reg *reg = (const struct reg *)le->data;
			if (reg_isok(reg)) {
				*laddr = *reg_laddr(reg);
				*af = sa_af(laddr);
				break;
			}
		}
	}

	if (*af != AF_UNSPEC && !net_af_enabled(net, *af)) {
		_warning("ua: address family %s not supported\n",
			 net_af2name(*af));
		call_offer_refuse_family(msg, *af);
		return EAFNOSUPPORT;
	}
	// Set by now only from the request or from a registration; in the other cases the local
	// address is still to be found.
	if (sa_isset(laddr, SA_ADDR))
		return 0;

	if (sa_isset(&ua->dst, SA_ADDR)) {
		const struct sa *la = net_laddr_for(net, &ua->dst);
		if (!la) {
			/* An offer in a family this side has no address
			 * of: refused at once, not rung and then failed. */
			_warning("ua: no laddr for %j\n", &ua->dst);
			call_offer_refuse_family(msg, sa_af(&ua->dst));
			return EAFNOSUPPORT;
		}
		*laddr = *la;
		return 0;
	}

	/* Without a family of its own the call takes the network's, else
	 * IPv4; without a route, the network's own address. */
	const int fam = *af ? *af : (net_af(net) ? net_af(net) : AF_INET);
	if (net_default_source_addr_get(fam, laddr)) {
		const struct sa *la = net_laddr_af(net, fam);
		if (!la)
			return EADDRNOTAVAIL;
		*laddr = *la;
	}
	return 0;
}

void call_event_handler(struct call *call, enum call_event ev,
			const char *str, void *arg)
{
	struct ua *ua = (struct ua *)arg;
	const char *peer = call_peeruri(call);

	// The peer URI is the text of most events below and the key for the contact check.
	if (!peer)
		return;

	switch (ev) {
	case CALL_EVENT_INCOMING:
		// A blocked caller gets no incoming event, just the closed one. The call is released here,
		// so nothing after this may touch it.
		if (contact_block_access(svua_contacts(), peer)) {
			_info("ua: blocked access: \"%s\"\n", peer);
			(void)bevent_call_emit(BEVENT_CALL_CLOSED, call, "%s",
					       str);
			mem_deref(call);
			break;
		}
		(void)bevent_call_emit(BEVENT_CALL_INCOMING, call, "%s", peer);
		switch (account_answermode(ua->acc)) {
		case ANSWERMODE_EARLY:
		case ANSWERMODE_EARLY_AUDIO:
			(void)call_progress(call);
			break;
		case ANSWERMODE_EARLY_VIDEO:
			_info("ua: peer is not capable of early video. "
			      "proceed as normal call\n");
			break;
		// In the other modes nothing is sent from here; the incoming event is all that happens.
		default:
			break;
		}
		break;
	case CALL_EVENT_OUTGOING:
		(void)bevent_call_emit(BEVENT_CALL_OUTGOING, call, "%s", peer);
		break;
	case CALL_EVENT_RINGING:
		(void)bevent_call_emit(BEVENT_CALL_RINGING, call, "%s", peer);
		break;
	case CALL_EVENT_PROGRESS:
		_info("%H: Call in-progress: %s\n", ua_print_uri, ua, peer);
		(void)bevent_call_emit(BEVENT_CALL_PROGRESS, call, "%s", peer);
		break;
	case CALL_EVENT_ANSWERED:
		_info("%H: Call answered: %s\n", ua_print_uri, ua, peer);
		(void)bevent_call_emit(BEVENT_CALL_ANSWERED, call, "%s", peer);
		break;
	case CALL_EVENT_ESTABLISHED:
		_info("%H: Call established: %s\n", ua_print_uri, ua, peer);
		(void)bevent_call_emit(BEVENT_CALL_ESTABLISHED, call, "%s",
				       peer);
		break;
	// The event goes out before the release because it still reads the call. This is for a call
	// whose end is reported to the handler; ua_hangupf announces and releases its call itself.
	case CALL_EVENT_CLOSED:
		(void)bevent_call_emit(BEVENT_CALL_CLOSED, call, "%s", str);
		mem_deref(call);
		break;
	case CALL_EVENT_TRANSFER:
		(void)bevent_call_emit(BEVENT_TRANSFER, call, "%s", str);
		break;
	case CALL_EVENT_TRANSFER_FAILED:
		(void)bevent_call_emit(BEVENT_TRANSFER_FAILED, call, "%s", str);
		break;
	case CALL_EVENT_MENC:
		(void)bevent_call_emit(BEVENT_CALL_MENC, call, "%s", str);
		break;
	}
}

void call_dtmf_handler(struct call *call, char key, void *arg)
{
	// Both values mean that the key is up. The end event carries no key, so a listener has to keep
	// the one from the start event.
	if (key == 0 || key == CALL_KEY_RELEASE)
		(void)bevent_call_emit(BEVENT_CALL_DTMF_END, call, nullptr);
	else
		(void)bevent_call_emit(BEVENT_CALL_DTMF_START, call, "%c", key);
}

/* The dial string: the request URI with every parameter of the account
 * URI that it does not name itself. */
struct dial_ctx {
	struct mbuf *mb;
	struct pl own;       /* the request URI's parameters */
};

int add_param(const struct pl *name, const struct pl *val, void *arg)
{
	struct dial_ctx *d = (struct dial_ctx *)arg;
	struct pl v;
	if (!uri_param_get(&d->own, name, &v))
		return 0;
	return pl_isset(val) ? mbuf_printf(d->mb, ";%r=%r", name, val)
			     : mbuf_printf(d->mb, ";%r", name);
}

int dial_string(char **out, const struct account *acc, const char *req_uri)
{
	struct dial_ctx d = {mbuf_alloc(DIAL_SIZE), PL_INIT};
	if (!d.mb)
		return ENOMEM;
	// Without a semicolon own stays empty, and all the account's parameters are appended.
	const char *semi = strchr(req_uri, ';');
	if (semi)
		pl_set_str(&d.own, semi);

	int err = mbuf_write_str(d.mb, req_uri);
	if (!err)
		err = uri_params_apply(&acc->luri.params, add_param, &d);
	if (!err) {
		// Writing leaves the position at the end and mbuf_strdup reads from the position, so
		// without this there would be nothing to copy.
		d.mb->pos = 0;
		err = mbuf_strdup(d.mb, out, d.mb->end);
	}
	mem_deref(d.mb);
	return err;
}

/* The numeric host of a dialled URI, the port 5060 when it has none. */
int dial_dst(struct sa *dst, const char *dial)
{
	struct sip_addr addr;
	struct pl pl;
	pl_set_str(&pl, dial);
	sa_init(dst, AF_UNSPEC);
	// A URI that can't be decoded is no error at this point: dst stays unset and call_address
	// finds the family in another way.
	if (sip_addr_decode(&addr, &pl))
		return 0;
	const uint16_t port = addr.uri.port ? addr.uri.port
					    : (uint16_t)SIP_PORT;
	// sa_set takes only numeric addresses. A name such as "b.example" fails here and leaves dst
	// unset, again without an error; only a link-local address whose scope can't be set makes this
	// function fail.
	if (sa_set(dst, &addr.uri.host, port)) {
		sa_init(dst, AF_UNSPEC);
		return 0;
	}
	if (sa_af(dst) == AF_INET6 && sa_is_linklocal(dst))
		return net_set_dst_scopeid(svua_network(), dst);
	return 0;
}

} // namespace

int ua_alloc(struct ua **uap, const char *line)
{
	if (!line)
		return EINVAL;

	struct ua *ua = (struct ua *)mem_zalloc(sizeof(*ua), ua_destructor);
	if (!ua)
		return ENOMEM;
	list_init(&ua->regl);
	list_init(&ua->calls);
	list_init(&ua->xhdr_filter);

	// The account comes first, as the contact user, the option tags and the log lines are all read
	// from it.
	int err = account_alloc(&ua->acc, line);
	if (!err)
		err = make_cuser(ua);
	if (err)
		goto out;
	_debug("ua: contact user %s\n", ua->cuser);

	if (ua->acc->mediaenc)
		_info("%H: Using media encryption '%s'\n", ua_print_uri, ua,
		      ua->acc->mediaenc);

	err = register_client_step(ua);
	if (err)
		goto out;

	// Listed last, because cuser_random_wanted reads the account of every listed user agent and so
	// relies on its being there.
	list_append(uag_list(), &ua->le, ua);
	(void)bevent_ua_emit(BEVENT_CREATE, ua, "%s", account_aor(ua->acc));

 out:
	// One release undoes all the steps through the destructor, and *uap is left alone. With a null
	// uap the new user agent is reached through uag_list.
	if (err)
		mem_deref(ua);
	else if (uap)
		*uap = ua;
	return err;
}

int ua_update_account(struct ua *ua)
{
	if (!ua)
		return EINVAL;
	// Without the reset the tags would be added a second time behind the old ones. The old
	// REGISTER clients go before the new are made, so a failure doesn't bring them back.
	ua->extensionc = 0;
	list_flush(&ua->regl);
	return register_client_step(ua);
}

unsigned ua_destroy(struct ua *ua)
{
	if (!ua)
		return 0;

	// Off the list first, so that a handler of the events below no longer finds this user agent
	// through uag_list.
	list_unlink(&ua->le);
	(void)bevent_ua_emit(BEVENT_SHUTDOWN, ua, nullptr);
	/* The calls end with the user agent, and the core hears of it. */
	close_calls(ua);

	// Read before the release, after which the memory may be gone. With three references this
	// returns 2, and the destructor waits until those two are dropped.
	const unsigned others = (unsigned)mem_nrefs(ua) - 1;
	mem_deref(ua);
	return others;
}

struct account *ua_account(const struct ua *ua)
{
	return ua ? ua->acc : nullptr;
}

struct list *ua_calls(const struct ua *ua)
{
	return ua ? (struct list *)&ua->calls : nullptr;
}

struct list *ua_regl(const struct ua *ua)
{
	return ua ? (struct list *)&ua->regl : nullptr;
}

const char *ua_cuser(const struct ua *ua)
{
	if (!ua)
		return nullptr;
	return str_isset(ua->pub_gruu) ? ua->pub_gruu : ua->cuser;
}

const char *ua_local_cuser(const struct ua *ua)
{
	return ua ? ua->cuser : nullptr;
}

int ua_pub_gruu_set(struct ua *ua, const struct pl *pval)
{
	if (!ua || !pval)
		return EINVAL;
	char *copy = nullptr;
	// Copied before the old value is released: a failed copy leaves that value in force, and pval
	// may even point into it.
	int err = pl_strdup(&copy, pval);
	if (err)
		return err;
	mem_deref(ua->pub_gruu);
	ua->pub_gruu = copy;
	return 0;
}

int ua_print_allowed(struct re_printf *pf, const struct ua *ua)
{
	if (!ua || !ua->acc)
		return 0;
	int err = re_hprintf(pf, "INVITE,ACK,BYE,CANCEL,OPTIONS,NOTIFY,INFO,"
			     "MESSAGE,UPDATE");
	// The errors are joined with |=, so a result other than 0 says that printing failed, but not
	// reliably why.
	if (ua->acc->rel100_mode != REL100_DISABLED)
		err |= re_hprintf(pf, ",PRACK");
	if (ua->acc->refer)
		err |= re_hprintf(pf, ",REFER");
	return err;
}

int ua_print_supported(struct re_printf *pf, const struct ua *ua)
{
	if (!ua)
		return 0;
	int err = re_hprintf(pf, "Supported:");
	// Without any tags the header is still printed, with an empty value.
	for (size_t i = 0; i < ua->extensionc; i++)
		err |= re_hprintf(pf, "%s%r", i ? "," : " ",
				  &ua->extensionv[i]);
	err |= re_hprintf(pf, "\r\n");
	return err;
}

int ua_print_require(struct re_printf *pf, const struct ua *ua)
{
	// Any mode but REL100_DISABLED puts 100rel into Supported; only REL100_REQUIRED also demands
	// it of the peer.
	if (ua && ua->acc && ua->acc->rel100_mode == REL100_REQUIRED)
		return re_hprintf(pf, "Require: 100rel\r\n");
	return 0;
}

int ua_print_uri(struct re_printf *pf, const struct ua *ua)
{
	if (!ua || !ua->acc)
		return 0;
	return re_hprintf(pf, "%r@%r", &ua->acc->luri.user,
			  &ua->acc->luri.host);
}

int ua_add_custom_hdr(struct ua *ua, const struct pl *name,
		      const struct pl *value)
{
	if (!ua || !pl_isset(name) || !value)
		return EINVAL;
	// custom_hdrs_add takes a terminated string, which a pl is not. The copy is needed just for
	// that call. The value may be empty, the name may not.
	char *n = nullptr;
	int err = pl_strdup(&n, name);
	if (!err)
		err = custom_hdrs_add(&ua->acc->custom_hdrs, n, "%r", value);
	mem_deref(n);
	return err;
}

int ua_rm_custom_hdr(struct ua *ua, const struct pl *name)
{
	if (!ua || !name)
		return EINVAL;
	struct le *le = ua->acc->custom_hdrs.head;
	while (le) {
		struct sip_hdr *hdr = (struct sip_hdr *)le->data;
		// The next element is read before the release, as the current one lives inside the header.
		// Every header of that name goes, but the comparison heeds case, unlike that of
		// ua_has_extension.
		le = le->next;
		if (!pl_cmp(&hdr->name, name))
			mem_deref(hdr);
	}
	return 0;
}

int ua_add_xhdr_filter(struct ua *ua, const char *hdr_name)
{
	if (!ua || !hdr_name)
		return EINVAL;
	struct xhdr_name *x = (struct xhdr_name *)mem_zalloc(sizeof(*x),
							     xhdr_destructor);
	if (!x)
		return ENOMEM;
	int err = str_dup(&x->name, hdr_name);
	if (err) {
		mem_deref(x);
		return err;
	}
	list_append(&ua->xhdr_filter, &x->le, x);
	return 0;
}

bool ua_has_extension(const struct ua *ua, const struct pl *tag)
{
	for (size_t i = 0; ua && i < ua->extensionc; i++)
		if (!pl_casecmp(&ua->extensionv[i], tag))
			return true;
	return false;
}

int ua_xhdr_copy(const struct ua *ua, const struct sip_msg *msg,
		 struct list *hdrs)
{
	if (!ua || !msg || !hdrs)
		return EINVAL;
	for (struct le *le = ua->xhdr_filter.head; le; le = le->next) {
		const struct xhdr_name *x = (const struct xhdr_name *)le->data;
		const struct sip_hdr *hdr = sip_msg_xhdr(msg, x->name);
		if (!hdr)
			continue;
		char name[XHDR_NAME_MAX + 1];
		pl_copy_text(&hdr->name, name, sizeof(name));
		// The name is copied as the message spells it, not as the filter does. On an error the
		// headers added so far stay in the list for the caller to clear.
		int err = custom_hdrs_add(hdrs, name, "%r", &hdr->val);
		if (err)
			return err;
	}
	return 0;
}

int ua_call_alloc(struct call **callp, struct ua *ua, enum vidmode vmode,
		  const struct sip_msg *msg, struct call *xcall,
		  const char *local_uri, bool use_rtp)
{
	if (!callp || !ua)
		return EINVAL;

	struct call_prm prm = {};
	int err = call_address(ua, msg, &prm.af, &prm.laddr);
	// Unset before the error is looked at, so that a failed call doesn't leave its peer's address
	// to the next one.
	sa_init(&ua->dst, AF_UNSPEC);
	if (err)
		return err;
	// call_address can find a local address by the default route and still leave the family open,
	// as for an account that isn't registered yet; the address then tells it.
	if (!prm.af)
		prm.af = sa_af(&prm.laddr);
	prm.vidmode = vmode;
	prm.use_rtp = use_rtp;

	struct call *call = nullptr;
	const struct account *acc = ua->acc;
	err = call_alloc(&call, uag_cfg(), &ua->calls, acc->dispname,
			 local_uri ? local_uri : acc->aor, ua->acc, ua, &prm,
			 msg, xcall, call_event_handler, ua);
	if (err)
		return err;

	if (!list_isempty(&acc->custom_hdrs)) {
		err = call_set_custom_hdrs(call, &acc->custom_hdrs);
		// No event has announced the call at this point, so it is released quietly and *callp
		// stays as it was.
		if (err) {
			mem_deref(call);
			return err;
		}
	}
	call_set_handlers(call, nullptr, call_dtmf_handler, ua);
	*callp = call;
	return 0;
}

int ua_call_alloc_referred(struct call **callp, struct ua *ua,
			   struct call *xcall, const char *local_uri,
			   const char *target)
{
	if (!ua || !str_isset(target))
		return EINVAL;
	/* The media address is the one toward the target, as for a call
	 * the user places, not the default route's. */
	int err = dial_dst(&ua->dst, target);
	if (!err)
		err = ua_call_alloc(callp, ua, VIDMODE_OFF, nullptr, xcall,
				    local_uri, true);
	sa_init(&ua->dst, AF_UNSPEC);
	return err;
}

int ua_connect(struct ua *ua, struct call **callp, const char *from_uri,
	       const char *req_uri, enum vidmode vmode)
{
	return ua_connect_dir(ua, callp, from_uri, req_uri, vmode,
			      SDP_SENDRECV, SDP_SENDRECV);
}

int ua_connect_dir(struct ua *ua, struct call **callp, const char *from_uri,
		   const char *req_uri, enum vidmode vmode, enum sdp_dir adir,
		   enum sdp_dir vdir)
{
	if (!ua || !str_isset(req_uri))
		return EINVAL;

	char *dial = nullptr;
	struct call *call = nullptr;
	int err = dial_string(&dial, ua->acc, req_uri);
	if (!err)
		err = dial_dst(&ua->dst, dial);
	if (!err)
		err = ua_call_alloc(&call, ua, vmode, nullptr, nullptr,
				    from_uri, true);
	if (err)
		goto out;

	// Done before call_connect, so that the directions are in place when the call goes out.
	if (adir != SDP_SENDRECV || vdir != SDP_SENDRECV)
		(void)call_set_media_direction(call, adir, vdir);

	{
		struct pl pl;
		pl_set_str(&pl, dial);
		// The pl points into dial, which is why dial is freed only after this call has returned.
		err = call_connect(call, &pl);
	}
	if (err)
		mem_deref(call);
	else if (callp)
		*callp = call;
 out:
	sa_init(&ua->dst, AF_UNSPEC);
	mem_deref(dial);
	return err;
}

int ua_answer(struct ua *ua, struct call *call, enum vidmode vmode)
{
	if (!ua)
		return EINVAL;
	// Searches from the tail for a call in the incoming state, and only when none was given; a
	// call from the caller is answered without a look at its state.
	for (struct le *le = ua->calls.tail; le && !call; le = le->prev) {
		struct call *c = (struct call *)le->data;
		if (call_state(c) == CALL_STATE_INCOMING)
			call = c;
	}
	if (!call)
		return ENOENT;
	return call_answer(call, 200, vmode);
}

void ua_hangup(struct ua *ua, struct call *call, uint16_t scode,
	       const char *reason)
{
	ua_hangupf(ua, call, scode, reason, nullptr);
}

void ua_hangupf(struct ua *ua, struct call *call, uint16_t scode,
		const char *reason, const char *fmt, ...)
{
	if (!ua)
		return;
	// Unlike ua_answer, this takes the last call in whatever state it is.
	if (!call)
		call = ua->calls.tail ? (struct call *)ua->calls.tail->data
				      : nullptr;
	if (!call)
		return;

	if (fmt) {
		va_list ap;
		va_start(ap, fmt);
		// "%v" takes the format and a pointer to its arguments, so va_end has to wait until this
		// returns.
		call_hangupf(call, scode, reason, "%v", fmt, &ap);
		va_end(ap);
	}
	else {
		call_hangupf(call, scode, reason, nullptr);
	}
	(void)bevent_call_emit(BEVENT_CALL_CLOSED, call, "%s",
			       reason ? reason : "Rejected by user");
	// Released after the event, which still reads the call. The caller must not use its pointer
	// afterwards unless it holds a reference of its own.
	mem_deref(call);
}
