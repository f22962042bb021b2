// The core's accounts: a line is made from its JSON description, checked
// member by member, turned into an account line and a user agent of the
// engine, and kept with its id, proxy, line number and caller IDs. The
// REGISTER Call-ID and SIP instance of every registering line derive from
// one instance id per installation ("instance.json").
#include "corefeatures.h"

#include "account.h"
#include "aucodec.h"
#include "call.h"
#include "core.h"
#include "log.h"
#include "store.h"
#include "svua.h"
#include "ua.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Most of these limits refuse a description that breaks them, but LINE_MAX_NUMBER and
// CALLER_IDS_MAX don't: a greater line number becomes 0, and caller IDs beyond the fourth are
// dropped.
enum {
	EXPIRES_DEFAULT = 600,
	LINE_MAX_NUMBER = 99,
	CALLER_ID_DIGITS_MAX = 20,
	CALLER_IDS_MAX = 4,
	CALLER_IDS_NUMBER_LEN = 10,
	INSTANCE_ID_LEN = 32,
	MACHINE_ID_SIZE = 64,
	CODECS_TEXT_MAX = 255,
};

const char instance_file[] = "instance.json";

// One kept line. The record owns id, proxy, caller_id and caller_ids and releases them in its
// destructor; ua is only borrowed, so whoever drops the record must destroy the user agent
// separately, as account_remove does.
struct core_account {
	struct le le;
	char *id;
	char *proxy;
	// The registration interval in seconds, 0 for a line that does not register.
	uint32_t regint;
	uint32_t line;
	char *caller_id;
	struct odict *caller_ids;
	struct ua *ua;
};

/* The members of an account description, after their checks. */
struct line_desc {
	// The pointers here lead into the JSON description and own nothing, so a line_desc must not
	// outlive it; make_record duplicates what the line keeps.
	const char *id;
	const char *uri;
	const char *proxy;
	const char *proxy2;
	const char *transport;
	const char *media_encryption;
	const struct odict *codecs;
	uint32_t expires;
	uint32_t line;
	bool reg;
	bool rtcp_mux;
	const char *display_name;
	const char *caller_id;
	const struct odict *caller_ids;
	const char *auth_user;
	const char *password;
	const char *ha1;
	const char *ha1_algorithm;
};

// In the order of adding, which decides the line that account_default falls back on.
struct list accountl = LIST_INIT;
// Empty means not loaded yet: instance_load fills it once, and accounts_close empties it again.
char instance_id[INSTANCE_ID_LEN + 1];

// Also runs for a record that make_record gives up halfway: the zeroed list element belongs to no
// list and unset members are null, both of which the library calls accept.
void account_destructor(void *arg)
{
	struct core_account *a = (struct core_account *)arg;
	list_unlink(&a->le);
	mem_deref(a->id);
	mem_deref(a->proxy);
	mem_deref(a->caller_id);
	mem_deref(a->caller_ids);
}

// Compares exactly, upper and lower case apart, so "Desk" and "desk" are two lines.
struct core_account *find_id(const char *id)
{
	for (struct le *le = accountl.head; le; le = le->next) {
		struct core_account *a = (struct core_account *)le->data;
		if (!str_cmp(a->id, id))
			return a;
	}
	return nullptr;
}

// A null ua finds nothing, so the lookups built on it answer null for a call without a line.
struct core_account *find_ua(const struct ua *ua)
{
	for (struct le *le = ua ? accountl.head : nullptr; le; le = le->next) {
		struct core_account *a = (struct core_account *)le->data;
		if (a->ua == ua)
			return a;
	}
	return nullptr;
}

/* ---- checks of the description ---- */

/* An absent member keeps the default; one of another type fails. */
bool opt_str(const struct odict *o, const char *key, const char **out)
{
	*out = nullptr;
	if (!odict_lookup(o, key))
		return true;
	*out = odict_get_str(o, key);
	// The member exists at this point, so a null text can only mean that it has another type.
	return *out != nullptr;
}

// Leaves *out untouched when the member is absent, so the caller must set the default beforehand,
// as check_desc does.
bool opt_u32(const struct odict *o, const char *key, uint32_t *out)
{
	return !odict_lookup(o, key) || odict_get_u32(o, key, out);
}

bool opt_bool(const struct odict *o, const char *key, bool *out)
{
	return !odict_lookup(o, key) || odict_get_bool(o, key, out);
}

bool opt_arr(const struct odict *o, const char *key,
	     const struct odict **out)
{
	*out = nullptr;
	if (!odict_lookup(o, key))
		return true;
	*out = odict_get_arr(o, key);
	return *out != nullptr;
}

// Ignores case, so "TLS" passes as a transport; code that needs one spelling has to lower it
// afterwards.
bool one_of(const char *s, std::initializer_list<const char *> words)
{
	for (const char *w : words)
		if (!str_casecmp(s, w))
			return true;
	return false;
}

// Takes ASCII digits only. A null text has length 0 and therefore fails wherever min is at least
// 1.
bool digits(const char *s, size_t min, size_t max)
{
	const size_t n = str_len(s);
	if (n < min || n > max)
		return false;
	for (size_t i = 0; i < n; i++)
		if (s[i] < '0' || s[i] > '9')
			return false;
	return true;
}

// The length must match exactly; upper and lower case digits both pass, and null fails for any n
// above 0.
bool hex_digits(const char *s, size_t n)
{
	if (str_len(s) != n)
		return false;
	for (size_t i = 0; i < n; i++)
		if (!isxdigit((unsigned char)s[i]))
			return false;
	return true;
}

/* A "sip" or "sips" URI that decodes, without blanks, control
 * characters or any of <>"\ that would break the account line. */
bool sip_uri_ok(const char *s)
{
	if (!str_isset(s))
		return false;
	struct pl pl;
	pl_set_str(&pl, s);
	if (!call_uri_text_ok(&pl) ||
	    (strncasecmp(s, "sip:", 4) && strncasecmp(s, "sips:", 5)))
		return false;
	struct uri uri;
	// Only the success of the decoding counts; the decoded parts are dropped.
	return !uri_decode(&uri, &pl);
}

/* Texts that go into quoted strings of SIP headers (the display name in
 * From, the user name in Authorization): no control characters, quotes
 * or backslashes, which would end the string or the header. */
bool quotable(const char *s)
{
	// A null text passes, which lets check_desc use this for optional members. The cast matters:
	// with a signed char, the bytes of UTF-8 letters would be negative and count as control
	// characters.
	for (const char *p = s; p && *p; p++) {
		const unsigned char c = (unsigned char)*p;
		if (c < ' ' || c == 0x7f || c == '"' || c == '\\')
			return false;
	}
	return true;
}

bool codec_name_ok(const char *s)
{
	if (!str_isset(s))
		return false;
	// A comma must stay out, because codec_list joins the names with commas and one inside a name
	// would make two entries. The slash is allowed for full forms such as "opus/48000/2".
	for (const char *p = s; *p; p++)
		if (!isalnum((unsigned char)*p) && !strchr("/._-", *p))
			return false;
	return true;
}

bool codecs_ok(const struct odict *arr)
{
	for (struct le *le = arr ? arr->lst.head : nullptr; le; le = le->next)
		if (!codec_name_ok(odict_entry_str(odict_entry_of(le))))
			return false;
	return true;
}

bool caller_id_ok(const char *s)
{
	if (!s)
		return true;
	// One leading plus is passed over and not counted, so "+" alone fails for want of a digit,
	// while "+" with 20 digits still passes.
	return digits(s[0] == '+' ? s + 1 : s, 1, CALLER_ID_DIGITS_MAX);
}

/* Every member in the order of the description's table. */
int check_desc(const struct odict *o, struct line_desc *d, const char **error)
{
	*d = {};
	// Defaults go in before the reads, since opt_u32 and opt_bool leave an absent member's value
	// alone. The error word is likewise set up front, so that each plain EINVAL below reports
	// "invalid".
	d->expires = EXPIRES_DEFAULT;
	d->reg = true;
	d->rtcp_mux = true;
	*error = "invalid";

	if (!opt_str(o, "id", &d->id) || !str_isset(d->id))
		return EINVAL;
	// Ids must be unique: account_remove and account_ua act on the first record that matches.
	if (find_id(d->id)) {
		*error = "exists";
		return EEXIST;
	}
	// Unlike the proxies, the address is required: sip_uri_ok refuses the null that an absent
	// member leaves.
	if (!opt_str(o, "uri", &d->uri) || !sip_uri_ok(d->uri))
		return EINVAL;
	if (!opt_str(o, "proxy", &d->proxy) ||
	    (d->proxy && !sip_uri_ok(d->proxy)))
		return EINVAL;
	// A second proxy without a first is refused, because configure puts them at outbound positions
	// 0 and 1.
	if (!opt_str(o, "proxy2", &d->proxy2) ||
	    (d->proxy2 && (!sip_uri_ok(d->proxy2) || !d->proxy)))
		return EINVAL;
	if (!opt_str(o, "transport", &d->transport) ||
	    (d->transport && !one_of(d->transport, {"udp", "tcp", "tls"})))
		return EINVAL;
	if (!opt_str(o, "media_encryption", &d->media_encryption) ||
	    (d->media_encryption &&
	     !one_of(d->media_encryption,
		     {"none", "srtp", "srtp-mand", "dtls_srtp"})))
		return EINVAL;
	if (!opt_arr(o, "codecs", &d->codecs) || !codecs_ok(d->codecs))
		return EINVAL;
	if (!opt_u32(o, "expires", &d->expires) ||
	    !opt_u32(o, "line", &d->line) ||
	    !opt_bool(o, "register", &d->reg) ||
	    !opt_bool(o, "rtcp_mux", &d->rtcp_mux))
		return EINVAL;
	if (!opt_str(o, "display_name", &d->display_name) ||
	    !quotable(d->display_name))
		return EINVAL;
	if (!opt_str(o, "caller_id", &d->caller_id) ||
	    !caller_id_ok(d->caller_id))
		return EINVAL;
	// Only the type is checked here; kept_caller_ids later skips unusable entries instead of
	// failing the line.
	if (!opt_arr(o, "caller_ids", &d->caller_ids))
		return EINVAL;
	if (!opt_str(o, "auth_user", &d->auth_user) ||
	    !quotable(d->auth_user))
		return EINVAL;
	// make_secret passes a precomputed hash in the same field as a password, marked by "ha1:". A
	// password with that beginning could be taken for a hash, so it is refused in any case of
	// letters.
	if (!opt_str(o, "password", &d->password) ||
	    (d->password && !strncasecmp(d->password, "ha1:", 4)))
		return EINVAL;
	if (!opt_str(o, "ha1", &d->ha1) || !opt_str(o, "ha1_algorithm",
						     &d->ha1_algorithm))
		return EINVAL;
	if (d->ha1_algorithm && !one_of(d->ha1_algorithm, {"md5", "sha-256"}))
		return EINVAL;
	// The hash length follows the algorithm: 64 hex digits for sha-256, 32 for md5, which also
	// holds when no algorithm is given. A password and a hash together are refused.
	if (d->ha1) {
		const bool sha256 = d->ha1_algorithm &&
				    !str_casecmp(d->ha1_algorithm, "sha-256");
		if (d->password || !hex_digits(d->ha1, sha256 ? 64 : 32))
			return EINVAL;
	}

	// A number out of range does not fail the line: 100 becomes 0, and account_describe leaves a
	// line number of 0 out.
	if (d->line > LINE_MAX_NUMBER)
		d->line = 0;
	*error = nullptr;
	return 0;
}

/* The codec list as the account takes it: names with a '/' as written,
 * others completed from the registered codec of that name. */
int codec_list(char **out, const struct odict *codecs)
{
	// The size is only a start, as the buffer grows while it is printed to; that is why the limit
	// is checked after the loop.
	struct mbuf *mb = mbuf_alloc(CODECS_TEXT_MAX + 1);
	if (!mb)
		return ENOMEM;
	int err = 0;
	for (struct le *le = codecs->lst.head; le && !err; le = le->next) {
		const char *name = odict_entry_str(odict_entry_of(le));
		// The separator precedes each name but the first, while the buffer is still empty. With
		// PCMU registered at 8000 Hz mono, the list "opus/48000/2", "PCMU" becomes
		// "opus/48000/2,PCMU/8000/1".
		const char *sep = mb->end ? "," : "";
		if (strchr(name, '/')) {
			err = mbuf_printf(mb, "%s%s", sep, name);
			continue;
		}
		// Rate and channels of 0 match any, so the first registered codec of that name supplies
		// both.
		const struct aucodec *ac = aucodec_find(svua_aucodecl(), name,
							0, 0);
		err = ac ? mbuf_printf(mb, "%s%s/%u/%u", sep, name, ac->srate,
				       ac->ch)
			 : EINVAL;
	}
	if (!err && mb->end > CODECS_TEXT_MAX)
		err = EINVAL;
	if (!err) {
		// Printing leaves the position at the end, and mbuf_strdup copies from the position on;
		// without the rewind there would be nothing to read.
		mb->pos = 0;
		err = mbuf_strdup(mb, out, mb->end);
	}
	mem_deref(mb);
	return err;
}

/* The kept caller IDs: objects with a 10-digit "number", at most four,
 * rewritten with only their known members. */
int kept_caller_ids(struct odict **out, const struct odict *arr)
{
	struct odict *kept;
	int err = odict_alloc(&kept, 8);
	if (err)
		return err;

	// Counts kept entries only, so a skipped one does not use up one of the four places.
	unsigned n = 0;
	for (struct le *le = arr ? arr->lst.head : nullptr;
	     le && n < CALLER_IDS_MAX && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		// An entry that is no object gets a null source; it then has no number and is skipped
		// below.
		const struct odict *src = e->type == ODICT_OBJECT ? e->u.odict
								  : nullptr;
		const char *number = odict_get_str(src, "number");
		if (!digits(number, CALLER_IDS_NUMBER_LEN,
			    CALLER_IDS_NUMBER_LEN))
			continue;

		// The flags stay false when a member is absent or of another type; that is no error.
		bool main_id = false, e911 = false;
		(void)odict_get_bool(src, "main", &main_id);
		(void)odict_get_bool(src, "e911", &e911);
		struct odict *c;
		err = odict_alloc(&c, 8);
		if (err)
			break;
		// The errno values are merged with OR, so after several failures only "not zero" is
		// meaningful, not the number itself.
		err = odict_add_str(c, "number", number);
		err |= odict_add_bool(c, "main", main_id);
		err |= odict_add_bool(c, "e911", e911);
		for (const char *key : {"address", "label"})
			if (const char *v = odict_get_str(src, key))
				err |= odict_add_str(c, key, v);
		// Arrays are dictionaries keyed by position. Numbering by kept entries leaves no gaps: if
		// the first of three is skipped, the others become "0" and "1".
		char index[12];
		(void)re_snprintf(index, sizeof(index), "%u", n++);
		if (!err)
			err = odict_add_obj(kept, index, c);
		// The outer dictionary holds its own reference once the add succeeds, so this one is
		// dropped on success and failure alike.
		mem_deref(c);
	}
	// Without an input array the result is an empty dictionary and not null.
	if (err)
		mem_deref(kept);
	else
		*out = kept;
	return err;
}

/* ---- identity of the installation ---- */

void machine_identity(char *buf, size_t size)
{
	// An id supplied to the core goes before the system's own file. When neither gives one, the
	// text stays empty and the identity rests on the installation id and the line id.
	const char *mid = core_machine_id();
	buf[0] = '\0';
	if (str_isset(mid)) {
		str_ncpy(buf, mid, size);
		return;
	}
	FILE *f = fopen("/etc/machine-id", "r");
	if (!f)
		return;
	// fgets keeps the newline, which thus becomes part of the hashed text; stripping it would
	// change the Call-ID and SIP instance of existing installations.
	if (!fgets(buf, (int)size, f))
		buf[0] = '\0';
	fclose(f);
}

void instance_load(void)
{
	if (instance_id[0])
		return;

	struct odict *o = nullptr;
	// A file that can't be read, or whose id is not 32 hex digits, leads to a new id that is
	// written in its place.
	if (!store_read(instance_file, &o)) {
		const char *id = odict_get_str(o, "id");
		if (hex_digits(id, INSTANCE_ID_LEN))
			str_ncpy(instance_id, id, sizeof(instance_id));
	}
	// mem_deref returns null, so o is clean for its second use below even if no new dictionary can
	// be allocated.
	o = (struct odict *)mem_deref(o);
	if (instance_id[0])
		return;

	(void)re_snprintf(instance_id, sizeof(instance_id), "%016llx%016llx",
			  (unsigned long long)rand_u64(),
			  (unsigned long long)rand_u64());
	int err = odict_alloc(&o, 4);
	if (!err)
		err = odict_add_str(o, "id", instance_id);
	if (!err)
		err = store_write(instance_file, o);
	// The new id still serves until accounts_close; without the file, the next load makes another
	// one.
	if (err)
		_warning("svilo: instance id not saved\n");
	mem_deref(o);
}

// The bar keeps the two parts apart: "a" with "bc" and "ab" with "c" would otherwise hash the same
// text.
uint32_t identity_hash(const char *prefix, const char *machine)
{
	char *text = nullptr;
	if (re_sdprintf(&text, "%s|%s", prefix, machine))
		return 0;
	const uint32_t h = hash_joaat_str(text);
	mem_deref(text);
	return h;
}

/* The REGISTER Call-ID and SIP instance of a registering line. */
int set_identity(struct account *acc, const char *id)
{
	char machine[MACHINE_ID_SIZE];
	char *callid = nullptr, *instance = nullptr;

	// Must come before the texts are built, as both take their digits from instance_id.
	instance_load();
	machine_identity(machine, sizeof(machine));

	// The line's id goes into the hash, so lines of one installation get different Call-IDs, while
	// the same line keeps its own over restarts as long as the instance file and machine id stay.
	int err = re_sdprintf(&callid, "%s-%08x", instance_id,
			      identity_hash(id, machine));
	if (!err)
		err = re_sdprintf(&instance, "%b-%b-%b-%b-%b%08x",
				  instance_id, (size_t)8, instance_id + 8,
				  (size_t)4, instance_id + 12, (size_t)4,
				  instance_id + 16, (size_t)4,
				  instance_id + 20, (size_t)4,
				  identity_hash("", machine));
	if (!err)
		err = account_set_reg_callid(acc, callid);
	if (!err)
		err = account_set_instance(acc, instance);
	mem_deref(callid);
	mem_deref(instance);
	return err;
}

/* The secret as the digest client takes it: a password, or a
 * precomputed hash with its algorithm. */
int make_secret(char **out, const struct line_desc *d)
{
	*out = nullptr;
	if (d->password)
		return str_dup(out, d->password);
	// Neither a password nor a hash is fine: the secret stays null, and configure passes that on.
	if (!d->ha1)
		return 0;
	const bool sha256 = d->ha1_algorithm &&
			    !str_casecmp(d->ha1_algorithm, "sha-256");
	return re_sdprintf(out, "ha1:%s:%s", sha256 ? "sha-256" : "md5",
			   d->ha1);
}

// Moves the checked description into the user agent's account. Each step runs only while err is 0,
// so the first failure is the one returned and the caller must discard the half-configured user
// agent.
int configure(struct ua *ua, const struct line_desc *d, const char *codecs)
{
	struct account *acc = ua_account(ua);
	char *secret = nullptr;

	int err = make_secret(&secret, d);
	if (!err && d->auth_user)
		err = account_set_auth_user(acc, d->auth_user);
	if (!err)
		err = account_set_auth_pass(acc, secret);
	if (!err && d->display_name)
		err = account_set_display_name(acc, d->display_name);
	if (!err)
		err = account_set_outbound(acc, d->proxy, 0);
	// The second proxy matters only to a registering line; account_add repeats this condition
	// before failover_line_add, and the two must agree.
	if (!err && d->proxy2 && d->reg) {
		err = account_set_outbound(acc, d->proxy2, 1);
		if (!err)
			err = account_set_failover(acc, true);
	}
	// "none" sets nothing, the same as an absent member.
	if (!err && d->media_encryption &&
	    str_casecmp(d->media_encryption, "none"))
		err = account_set_mediaenc(acc, d->media_encryption);
	if (!err && codecs)
		err = account_set_audio_codecs(acc, codecs);
	if (!err)
		err = account_set_rtcp_mux(acc, d->rtcp_mux);
	// An interval of 0 is how a line is told not to register.
	if (!err)
		err = account_set_regint(acc, d->reg ? d->expires : 0);
	if (!err && d->reg)
		err = set_identity(acc, d->id);
	mem_deref(secret);
	return err;
}

int make_record(struct core_account **out, const struct line_desc *d,
		struct ua *ua)
{
	// The zeroed memory lets the destructor run at any point of a partial build.
	struct core_account *a = (struct core_account *)mem_zalloc(
		sizeof(*a), account_destructor);
	if (!a)
		return ENOMEM;
	a->ua = ua;
	// The same value that configure gives the account; accounts_apply hands this copy to its
	// callback.
	a->regint = d->reg ? d->expires : 0;
	a->line = d->line;
	int err = str_dup(&a->id, d->id);
	if (!err && d->proxy)
		err = str_dup(&a->proxy, d->proxy);
	if (!err && d->caller_id)
		err = str_dup(&a->caller_id, d->caller_id);
	if (!err)
		err = kept_caller_ids(&a->caller_ids, d->caller_ids);
	if (err)
		mem_deref(a);
	else
		*out = a;
	return err;
}

int account_info(struct odict **out, const void *item)
{
	const struct core_account *a = (const struct core_account *)item;
	struct odict *o;
	int err = odict_alloc(&o, 16);
	if (err)
		return err;
	err = odict_add_str(o, "id", a->id);
	err |= odict_add_str(o, "aor", account_aor(ua_account(a->ua)));
	err |= odict_add_bool(o, "registered", ua_isregistered(a->ua));
	// The three failover members appear only for a line that has a failover server. Index 0 is the
	// first proxy and 1 the second, as configure set them.
	if (const char *server = failover_server(a->ua)) {
		err |= odict_add_str(o, "server", server);
		err |= odict_add_bool(o, "primary_registered",
				      ua_regok_ix(a->ua, 0));
		err |= odict_add_bool(o, "backup_registered",
				      ua_regok_ix(a->ua, 1));
	}
	// account_describe looks the record up by its user agent, so this works only for a line
	// already in the list.
	if (!err)
		err = account_describe(o, a->ua);
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

// Accepts null, so that account_default can pass a lookup that found nothing.
bool registered(const struct core_account *a)
{
	return a && ua_isregistered(a->ua);
}

enum { TRANSPORT_MAX = 7 };

/* A transport's name in the words of a line's description: "udp",
 * "tcp", "tls" (lower case, at most TRANSPORT_MAX characters). */
void transport_word(char *out, const char *name)
{
	// The size includes the terminator, so out must have room for TRANSPORT_MAX + 1 bytes.
	str_ncpy(out, name, TRANSPORT_MAX + 1);
	for (char *p = out; *p; p++)
		*p = (char)tolower((unsigned char)*p);
}

/* The transport that a SIP URI names (its "transport" parameter, or TLS
 * for a sips: URI); SIP_TRANSP_NONE when it names none. */
enum sip_transp named_transport(const struct uri *uri)
{
	struct pl val;
	if (!uri)
		return SIP_TRANSP_NONE;
	// The parameter outranks the scheme: "sips:example.com;transport=tcp" gives TCP. A name not
	// known to the library gives none, even in a sips: URI.
	if (!msg_param_decode(&uri->params, "transport", &val)) {
		for (int tp = SIP_TRANSP_UDP; tp < SIP_TRANSPC; tp++)
			if (!pl_strcasecmp(&val, sip_transp_name((enum sip_transp)tp)))
				return (enum sip_transp)tp;
		return SIP_TRANSP_NONE;
	}
	return pl_strcasecmp(&uri->scheme, "sips") ? SIP_TRANSP_NONE
						   : SIP_TRANSP_TLS;
}

/* The transport of a line: its registration's; while it has none, the
 * one that its outbound proxy or its address names (without one, the
 * server's DNS records choose, and none is told). */
enum sip_transp line_transport(const struct ua *ua)
{
	// The sources are tried in order, each only while the previous one gave nothing: the
	// registration, the outbound proxy, then the line's own address.
	enum sip_transp tp = ua_reg_transport(ua);
	struct pl text;
	struct uri proxy;
	if (tp == SIP_TRANSP_NONE && str_isset(ua_outbound(ua))) {
		pl_set_str(&text, ua_outbound(ua));
		if (!uri_decode(&proxy, &text))
			tp = named_transport(&proxy);
	}
	if (tp == SIP_TRANSP_NONE)
		tp = named_transport(account_luri(ua_account(ua)));
	return tp;
}

} // namespace

// Checks the description, builds the user agent, then lists the record. The line becomes visible
// to the lookups only once the record is complete, and failures before that leave nothing behind.
int account_add(const struct odict *desc, const char **error)
{
	struct line_desc d;
	const char *word = nullptr;
	int err = check_desc(desc, &d, &word);
	// Null after a successful check, so the caller's word is always set here.
	if (error)
		*error = word;
	if (err)
		return err;

	char *codecs = nullptr;
	if (d.codecs && codec_list(&codecs, d.codecs)) {
		if (error)
			*error = "unknown_codec";
		return EINVAL;
	}

	char *line = nullptr;
	char transport[TRANSPORT_MAX + 1] = "";
	if (d.transport)
		transport_word(transport, d.transport);
	// Declared ahead of the first goto, because C++ does not allow a jump past an initialised
	// variable into its scope.
	struct ua *ua = nullptr;
	struct core_account *a = nullptr;
	err = re_sdprintf(&line, "<%s%s%s>", d.uri,
			  d.transport ? ";transport=" : "", transport);
	if (!err)
		err = ua_alloc(&ua, line);
	mem_deref(line);
	if (err)
		goto out;

	// The account's settings must be in place before ua_update_account makes the user agent take
	// them up.
	err = configure(ua, &d, codecs);
	if (!err)
		err = display_account(ua);
	if (!err)
		err = ua_update_account(ua);
	if (!err)
		err = make_record(&a, &d, ua);
	if (err) {
		// No record needs releasing here: make_record runs last and frees its own on failure.
		ua_destroy(ua);
		goto out;
	}
	// From here on the line exists and the call succeeds; the results of the remaining steps are
	// ignored on purpose of the code below, which returns err as 0.
	list_append(&accountl, &a->le, a);

	if (d.proxy2 && d.reg)
		(void)failover_line_add(ua);
	(void)push_account_apply(ua, d.proxy, d.reg ? d.expires : 0, false);
	// An interval of 0 means no registration, even when "register" is true.
	if (d.reg && d.expires)
		(void)ua_register(ua);
 out:
	mem_deref(codecs);
	// Reached with an error only after the checks passed, so this word replaces the null set
	// above.
	if (err && error)
		*error = "failed";
	return err;
}

int account_remove(const char *id)
{
	struct core_account *a = find_id(id);
	if (!a)
		return ENOENT;

	// Saved first, since the record is gone by the time the user agent is destroyed.
	struct ua *ua = a->ua;
	// Must precede the release of the record, which owns the id passed here.
	voicemail_account_removed(a->id);
	failover_line_remove(ua);
	// The record leaves the list before ua_destroy, so whatever runs during the teardown no longer
	// finds this user agent as a line.
	mem_deref(a);
	(void)ua_destroy(ua);
	return 0;
}

struct ua *account_ua(const char *id)
{
	const struct core_account *a = id ? find_id(id) : nullptr;
	return a ? a->ua : nullptr;
}

// The text belongs to the record and is valid only until the line is removed; the same holds for
// the two lookups below.
const char *account_id(const struct ua *ua)
{
	const struct core_account *a = find_ua(ua);
	return a ? a->id : nullptr;
}

const char *account_caller_id(const struct ua *ua)
{
	const struct core_account *a = find_ua(ua);
	return a ? a->caller_id : nullptr;
}

const struct odict *account_caller_ids(const struct ua *ua)
{
	const struct core_account *a = find_ua(ua);
	return a ? a->caller_ids : nullptr;
}

// Prefers a registered line over the configured one: if the setting names B, which is not
// registered, while A is, the answer is A. With none registered it is B, and without a usable
// setting the first line added, or null when there are no lines.
struct ua *account_default(void)
{
	const struct odict_entry *e = settings_value("calls.default_account");
	const char *named_id = e ? odict_entry_str(e) : nullptr;
	const struct core_account *named = named_id ? find_id(named_id)
						    : nullptr;
	if (registered(named))
		return named->ua;

	for (struct le *le = accountl.head; le; le = le->next) {
		const struct core_account *a =
			(const struct core_account *)le->data;
		if (registered(a))
			return a->ua;
	}
	if (named)
		return named->ua;
	return accountl.head
		? ((const struct core_account *)accountl.head->data)->ua
		: nullptr;
}

// Adds to an object that the caller owns; after an error some members may already be in it, so the
// caller should discard it, as account_info does.
int account_describe(struct odict *obj, const struct ua *ua)
{
	const struct core_account *a = find_ua(ua);
	if (!obj || !a)
		return EINVAL;

	int err = 0;
	if (a->line)
		err |= odict_add_int(obj, "line", a->line);
	const char *name = account_display_name(ua_account(ua));
	if (str_isset(name))
		err |= odict_add_str(obj, "display_name", name);
	if (a->caller_id)
		err |= odict_add_str(obj, "caller_id", a->caller_id);
	// A line without caller IDs has an empty dictionary, which is left out.
	if (a->caller_ids && odict_count(a->caller_ids, false))
		err |= odict_add_arr(obj, "caller_ids", a->caller_ids);
	const enum sip_transp tp = line_transport(ua);
	if (tp != SIP_TRANSP_NONE) {
		char transport[TRANSPORT_MAX + 1];
		transport_word(transport, sip_transp_name(tp));
		err |= odict_add_str(obj, "transport", transport);
	}
	return err;
}

int accounts_list(struct odict **out)
{
	return odict_list_array(out, "accounts", &accountl, account_info);
}

void accounts_apply(accounts_apply_h *fn, void *arg)
{
	struct le *le = accountl.head;
	while (fn && le) {
		struct core_account *a = (struct core_account *)le->data;
		// The next element is read before the callback, so the callback may remove the line it was
		// given, but not the one after it.
		le = le->next;
		fn(a->id, a->ua, a->proxy, a->regint, arg);
	}
}

void accounts_close(void)
{
	// Releases the records only; their user agents are not destroyed here.
	list_flush(&accountl);
	/* The id belongs to the data folder: a next start may have another. */
	instance_id[0] = '\0';
}
