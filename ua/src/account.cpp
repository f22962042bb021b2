// SIP accounts. An account is made from an account line (an optional
// display name and the SIP address in angle brackets); every setting
// starts from its default and the core adjusts it through the setters.
#include "account.h"
#include "aucodec.h"
#include "custom_hdrs.h"
#include "log.h"
#include "menc.h"
#include "svua.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <initializer_list>

namespace {

enum {
	PTIME_DEFAULT = 20,
	REGINT_DEFAULT = 3600,
	// Room for the parameter prefix, the list and the terminating null, so a longer codec list is
	// cut rather than refused.
	CODECS_TEXT_SIZE = 256,
	CODEC_ITEM_SIZE = 64,
	CODEC_SRATE_DEFAULT = 8000,
};

// Also runs on half-built accounts when account_alloc fails, which works because the memory starts
// zeroed. enc_module is not released: the account only borrows it.
void account_destructor(void *arg)
{
	struct account *acc = (struct account *)arg;

	// The codec list's elements are the acv array inside the account, so they are only unlinked.
	// The custom headers belong to the account and are released by the flush on the next line.
	list_clear(&acc->aucodecl);
	list_flush(&acc->custom_hdrs);
	for (char *s : {acc->buf, acc->dispname, acc->aor, acc->auth_user,
			acc->auth_pass, acc->mediaenc, acc->outboundv[0],
			acc->outboundv[1], acc->regq, acc->contact_params,
			acc->reg_callid, acc->instance, acc->sipnat, acc->cert,
			acc->ausrc_mod, acc->ausrc_dev, acc->auplay_mod,
			acc->auplay_dev, acc->uas_user, acc->uas_pass})
		mem_deref(s);
}

/* Replaces a text field with a copy of text; none clears it, and so does
 * an empty text when empty_clears is set. */
int set_text(struct account *acc, char **field, const char *text,
	     bool empty_clears)
{
	// Must come before any use of field: the setters pass a null field together with a null
	// account.
	if (!acc)
		return EINVAL;
	char *copy = nullptr;
	if (text && !(empty_clears && !*text)) {
		int err = str_dup(&copy, text);
		if (err)
			return err;
	}
	// The old text goes only once the copy exists, so a failed allocation keeps the previous
	// value, and text may even be the field's own current string.
	mem_deref(*field);
	*field = copy;
	return 0;
}

/* A copy of uri without its "lr" parameters (";lr", ";lr=on", any
 * case); every other character is kept. */
int route_without_lr(char **out, const char *uri)
{
	const size_t n = strlen(uri);
	// Removing parameters can only shorten the text, so n + 1 bytes suffice, and the zeroed memory
	// supplies the terminator.
	char *copy = (char *)mem_zalloc(n + 1, nullptr);
	if (!copy)
		return ENOMEM;
	size_t o = 0;
	for (size_t i = 0; i < n;) {
		const size_t name = i + 1;
		// The character after "lr" must end the name, so ";lrx=1" stays. For example
		// "<sip:p;lr=on;transport=tcp>" becomes "<sip:p;transport=tcp>".
		if (uri[i] == ';' && name + 2 <= n &&
		    !strncasecmp(uri + name, "lr", 2) &&
		    (name + 2 == n || strchr(";=?>", uri[name + 2]))) {
			i = name + 2;
			// Stops on the delimiter without consuming it, so a following ";lr" is examined too
			// and a closing '>' is copied.
			while (i < n && !strchr(";?>", uri[i]))
				++i;
			continue;
		}
		copy[o++] = uri[i++];
	}
	*out = copy;
	return 0;
}

/* The URI without its parameters and headers. */
int print_aor(struct re_printf *pf, const struct uri *luri)
{
	// A shallow copy: clearing its parameters and headers leaves the account's own URI untouched.
	struct uri u = *luri;
	u.params = pl_null;
	u.headers = pl_null;
	return uri_encode(pf, &u);
}

/* An IP address, with or without port, or in square brackets. */
bool is_ip_address(const struct pl *pl)
{
	struct sa sa;
	// Both decoders return 0 on success, hence the negations. This one takes the forms with a
	// port, the next a bare address.
	if (!sa_decode(&sa, pl->p, pl->l))
		return true;
	if (!sa_set(&sa, pl, 0))
		return true;
	if (pl->l > 2 && pl->p[0] == '[' && pl->p[pl->l - 1] == ']') {
		const struct pl inner = {pl->p + 1, pl->l - 2};
		return !sa_set(&sa, &inner, 0);
	}
	return false;
}

// Only moves the bounds of the range, never the text it points to. Text made up of blanks alone
// ends with length 0.
void trim(struct pl *pl)
{
	while (pl->l && (pl->p[0] == ' ' || pl->p[0] == '\t' ||
			 pl->p[0] == '\r' || pl->p[0] == '\n')) {
		++pl->p;
		--pl->l;
	}
	while (pl->l && (pl->p[pl->l - 1] == ' ' || pl->p[pl->l - 1] == '\t' ||
			 pl->p[pl->l - 1] == '\r' || pl->p[pl->l - 1] == '\n'))
		--pl->l;
}

bool pl_has_str(const struct pl *pl, const char *s)
{
	const size_t n = strlen(s);
	// The range need not be null-terminated, so the bound keeps each comparison inside it; a range
	// shorter than s never enters the loop.
	for (size_t i = 0; i + n <= pl->l; i++)
		if (!memcmp(pl->p + i, s, n))
			return true;
	return false;
}

/* One item of a codec list: name, or name/rate, or name/rate/channels. */
void add_codec(struct account *acc, const struct pl *item)
{
	char text[CODEC_ITEM_SIZE];
	struct pl name, rate, ch = PL("1");
	pl_copy_text(item, text, sizeof(text));

	uint32_t srate = CODEC_SRATE_DEFAULT;
	// "opus/48000/2" gives all three parts. "PCMU/8000" matches with an empty channel part, which
	// is set back to 1. Plain "PCMU" does not match and is looked up as 8000 Hz mono.
	if (!re_regex(text, strlen(text), "[^/]+/[0-9]+[/]*[0-9]*", &name,
		      &rate, nullptr, &ch)) {
		srate = pl_u32(&rate);
		if (!pl_isset(&ch))
			pl_set_str(&ch, "1");
	}
	else {
		pl_set_str(&name, text);
	}

	char cname[CODEC_ITEM_SIZE];
	pl_copy_text(&name, cname, sizeof(cname));
	const int channels = (int)pl_u32(&ch);
	const struct aucodec *ac = aucodec_find(svua_aucodecl(), cname, srate,
						(uint8_t)channels);
	if (!ac) {
		_warning("account: audio codec not found: %s/%u/%d\n", cname,
			 srate, channels);
		return;
	}
	// The count doubles as the index of the next free element, which holds because the list is
	// only appended to or cleared as a whole. The caller must ensure that it is below
	// ACCOUNT_CODECS_MAX.
	const size_t n = list_count(&acc->aucodecl);
	list_append(&acc->aucodecl, &acc->acv[n], (void *)ac);
}

} // namespace

int account_alloc(struct account **accp, const char *line)
{
	if (!accp || !line)
		return EINVAL;

	struct account *acc = (struct account *)mem_zalloc(
		sizeof(*acc), account_destructor);
	if (!acc)
		return ENOMEM;

	// Only defaults that differ from zero are set here; the zeroed allocation already means manual
	// answering, RTP-event DTMF and the first proxy.
	acc->check_origin = true;
	acc->videoen = true;
	acc->mwi = true;
	acc->refer = true;
	list_init(&acc->aucodecl);
	list_init(&acc->custom_hdrs);

	// The line is copied before it is parsed because the decoded address keeps pointers into the
	// text. buf must therefore live, unchanged, as long as laddr and luri.
	int err = str_dup(&acc->buf, line);
	if (err)
		goto out;

	{
		struct pl pl;
		pl_set_str(&pl, acc->buf);
		err = sip_addr_decode(&acc->laddr, &pl);
		if (err) {
			_warning("account: error parsing SIP address: '%r'\n",
				 &pl);
			goto out;
		}
	}

	acc->luri = acc->laddr.uri;
	err = re_sdprintf(&acc->aor, "%H", print_aor, &acc->luri);
	if (!err && pl_isset(&acc->laddr.dname))
		err = pl_strdup(&acc->dispname, &acc->laddr.dname);
	if (err)
		goto out;

	acc->ptime = PTIME_DEFAULT;
	// Adds 0 to 255 seconds, giving an interval from 3600 to 3855, so accounts do not all share
	// one refresh period.
	acc->regint = REGINT_DEFAULT + (rand_u32() & 0xff);

 // On failure the destructor frees whatever was already set and *accp is left untouched.
 out:
	if (err)
		mem_deref(acc);
	else
		*accp = acc;
	return err;
}

// An empty name is stored as an empty string; only a null one clears the field. The two credential
// setters below behave the same way.
int account_set_display_name(struct account *acc, const char *name)
{
	return set_text(acc, acc ? &acc->dispname : nullptr, name, false);
}

int account_set_auth_user(struct account *acc, const char *user)
{
	return set_text(acc, acc ? &acc->auth_user : nullptr, user, false);
}

int account_set_auth_pass(struct account *acc, const char *pass)
{
	return set_text(acc, acc ? &acc->auth_pass : nullptr, pass, false);
}

int account_set_outbound(struct account *acc, const char *uri, unsigned ix)
{
	if (!acc || ix >= ACCOUNT_PROXIES)
		return EINVAL;
	/* Every Route built from the proxy gets its own ";lr": the proxy is
	 * kept without one, whatever its text holds. */
	char *route = nullptr;
	// A null uri leaves route null, which makes set_text clear the proxy. set_text takes its own
	// copy, so route is released in either case.
	int err = uri ? route_without_lr(&route, uri) : 0;
	if (!err)
		err = set_text(acc, &acc->outboundv[ix], route, false);
	mem_deref(route);
	return err;
}

int account_set_failover(struct account *acc, bool on)
{
	if (!acc)
		return EINVAL;
	acc->failover = on;
	// Without failover, requests go back to the first proxy.
	if (!on)
		acc->route = 0;
	return 0;
}

int account_set_route(struct account *acc, unsigned ix)
{
	// Index 0 is accepted even when no proxy is set; index 1 needs a configured second proxy.
	if (!acc || ix >= ACCOUNT_PROXIES || (ix && !acc->outboundv[ix]))
		return EINVAL;
	acc->route = ix;
	return 0;
}

int account_set_regint(struct account *acc, uint32_t regint)
{
	if (!acc)
		return EINVAL;
	// Stored exactly as given, without the random spread that the default gets.
	acc->regint = regint;
	return 0;
}

int account_set_reg_callid(struct account *acc, const char *callid)
{
	// Here an empty text clears the field, so readers need to test only for null.
	return set_text(acc, acc ? &acc->reg_callid : nullptr, callid, true);
}

int account_set_instance(struct account *acc, const char *instance)
{
	return set_text(acc, acc ? &acc->instance : nullptr, instance, true);
}

int account_set_contact_params(struct account *acc, const char *params)
{
	return set_text(acc, acc ? &acc->contact_params : nullptr, params,
			true);
}

int account_set_rtcp_mux(struct account *acc, bool on)
{
	if (!acc)
		return EINVAL;
	acc->rtcp_mux = on;
	return 0;
}

int account_set_audio_codecs(struct account *acc, const char *codecs)
{
	if (!acc)
		return EINVAL;
	// The old list is dropped first, so a null argument, or a list with no known codec, leaves it
	// empty and account_aucodecl falls back to the global one.
	list_clear(&acc->aucodecl);
	if (!codecs)
		return 0;

	/* The list is read as the account line's parameter would be: cut
	 * to the parameter's buffer, ended by a ';'. */
	static const char prefix[] = ";audio_codecs=";
	char text[CODECS_TEXT_SIZE];
	(void)snprintf(text, sizeof(text), "%s%s", prefix, codecs);
	struct pl value;
	// Skips the 14 prefix characters. With the 256-byte buffer at most 241 characters of the
	// caller's list are kept.
	pl_set_str(&value, text + sizeof(prefix) - 1);
	if (const char *semi = pl_strchr(&value, ';'))
		value.l = (size_t)(semi - value.p);

	struct pl item;
	// The limit protects the fixed acv array. Unknown codecs take no element, so they do not count
	// towards it.
	while (list_count(&acc->aucodecl) < ACCOUNT_CODECS_MAX &&
	       !re_regex(value.p, value.l, "[ \t]*[^, \t]+[ \t]*[,]*",
			 nullptr, &item, nullptr, nullptr)) {
		add_codec(acc, &item);
		// Advances to the end of the item, not of the whole match. From "opus/48000/2, PCMU" it
		// leaves ", PCMU", and the next search passes over the separators.
		pl_advance(&value, (item.p + item.l) - value.p);
	}
	return 0;
}

int account_set_mediaenc(struct account *acc, const char *name)
{
	if (!acc)
		return EINVAL;
	if (!name) {
		acc->mediaenc = (char *)mem_deref(acc->mediaenc);
		acc->enc_module = nullptr;
		return 0;
	}
	// The name is resolved before anything changes: after an unknown name or a failed copy the
	// previous encryption stays, and mediaenc and enc_module always change together.
	const struct menc *menc = menc_find(svua_mencl(), name);
	if (!menc) {
		_warning("account: mediaenc not found: `%s'\n", name);
		return EINVAL;
	}
	char *copy = nullptr;
	const int err = str_dup(&copy, name);
	if (err)
		return err;
	mem_deref(acc->mediaenc);
	acc->mediaenc = copy;
	acc->enc_module = menc;
	return 0;
}

// The text still belongs to the account, as with the other string getters, so a caller that
// outlives the account needs its own copy.
const char *account_aor(const struct account *acc)
{
	return acc ? acc->aor : nullptr;
}

const struct uri *account_luri(const struct account *acc)
{
	return acc ? &acc->luri : nullptr;
}

int account_print_reg_uri(struct re_printf *pf, const struct account *acc)
{
	if (!acc)
		return EINVAL;
	struct uri u = acc->luri;
	u.user = pl_null;
	u.password = pl_null;
	u.headers = pl_null;
	return uri_encode(pf, &u);
}

const char *account_display_name(const struct account *acc)
{
	return acc ? acc->dispname : nullptr;
}

const char *account_outbound(const struct account *acc, unsigned ix)
{
	return acc && ix < ACCOUNT_PROXIES ? acc->outboundv[ix] : nullptr;
}

uint32_t account_regint(const struct account *acc)
{
	return acc ? acc->regint : 0;
}

uint32_t account_fbregint(const struct account *acc)
{
	return acc ? acc->fbregint : 0;
}

uint32_t account_prio(const struct account *acc)
{
	return acc ? acc->prio : 0;
}

enum answermode account_answermode(const struct account *acc)
{
	return acc ? acc->answermode : ANSWERMODE_MANUAL;
}

enum dtmfmode account_dtmfmode(const struct account *acc)
{
	return acc ? acc->dtmfmode : DTMFMODE_RTP_EVENT;
}

enum rel100_mode account_rel100_mode(const struct account *acc)
{
	return acc ? acc->rel100_mode : REL100_ENABLED;
}

bool account_sip_autoanswer(const struct account *acc)
{
	return acc ? acc->sipans : false;
}

const char *account_sipnat(const struct account *acc)
{
	return acc ? acc->sipnat : nullptr;
}

bool account_mwi(const struct account *acc)
{
	return acc ? acc->mwi : false;
}

uint32_t account_autelev_pt(const struct account *acc)
{
	return acc ? acc->autelev_pt : 0;
}

const char *account_contact_params(const struct account *acc)
{
	return acc ? acc->contact_params : nullptr;
}

struct list *account_aucodecl(const struct account *acc)
{
	// The cast drops const: callers get the live list, either the account's or the shared global
	// one, so changes to it are not private.
	if (acc && !list_isempty(&acc->aucodecl))
		return (struct list *)&acc->aucodecl;
	return svua_aucodecl();
}

struct list *account_vidcodecl(const struct account *acc)
{
	// Null means that video is switched off for this account; a null account still gets the global
	// list.
	if (acc && !acc->videoen)
		return nullptr;
	return svua_vidcodecl();
}

int account_auth(const struct account *acc, char **user, char **pass,
		 const char *realm)
{
	if (!acc || !user || !pass)
		return EINVAL;

	// The caller receives references and must release both. Since the stored strings are shared, a
	// later setter call drops only the account's reference and a holder keeps the old text.
	// Without a separate auth user, the user part of the account's URI is duplicated.
	if (acc->auth_user)
		*user = (char *)mem_ref(acc->auth_user);
	else {
		int err = pl_strdup(user, &acc->luri.user);
		if (err)
			return err;
	}
	*pass = (char *)mem_ref(acc->auth_pass);
	return 0;
}

int account_auth_h(char **user, char **pass, const char *realm, void *arg)
{
	return account_auth((const struct account *)arg, user, pass, realm);
}

int account_uri_complete_strdup(const struct account *acc, char **strp,
				const struct pl *dial)
{
	if (!strp || !pl_isset(dial))
		return EINVAL;

	struct pl text = *dial;
	trim(&text);
	if (!text.l)
		return EINVAL;

	// Text that contains a "sip:" anywhere, also inside angle brackets, counts as complete and is
	// only trimmed.
	if (pl_has_str(&text, "sip:"))
		return pl_strdup(strp, &text);

	struct pl head = text;
	const char *semi = pl_strchr(&text, ';');
	if (semi)
		head.l = (size_t)(semi - text.p);

	if (!acc || is_ip_address(&head) || pl_strchr(&text, '@'))
		return re_sdprintf(strp, "sip:%r", &text);

	const struct uri *luri = &acc->luri;
	const char *fmt_port = luri->af == AF_INET6 ? "sip:%r@[%r]:%u"
						    : "sip:%r@%r:%u";
	const char *fmt = luri->af == AF_INET6 ? "sip:%r@[%r]" : "sip:%r@%r";
	// The port is written only when it is set and differs from the SIP default.
	if (luri->port && luri->port != SIP_PORT)
		return re_sdprintf(strp, fmt_port, &text, &luri->host,
				   luri->port);
	return re_sdprintf(strp, fmt, &text, &luri->host);
}
