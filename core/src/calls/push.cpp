// Push registration: while the interface holds a push token, every line of
// a push domain registers with the push parameters in its Contact
// ("pn-provider", "pn-prid", "pn-param", "pn-silent=1"), through the push
// proxy when one is set and with the long push interval, so that the
// service wakes the device instead of the line keeping a connection
// alive. "push.wake" tells the provisioning client, which may fetch the
// configuration, and refreshes those registrations.
#include "corefeatures.h"

#include "account.h"
#include "cmd.h"
#include "log.h"
#include "services/prov/prov.h"
#include "ua.h"

#include <cctype>
#include <cstring>

namespace {

enum {
	PROVIDER_MAX = 16,
	TOKEN_MAX = 4096,
	PARAM_MAX = 256,
	DOMAIN_MAX = 253,
	DOMAINS_MAX = 8,
	EXPIRES_MIN = 600,
	EXPIRES_MAX = 31536000,
	EXPIRES_DEFAULT = 86400,
};

/* The service's own SIP domain: the push domain when none is given. */
const char service_domain[] = "sip.sulvan.com";

struct push_state {
	char *provider;
	char *token;
	char *param;
	char *proxy;
	// Registration interval in seconds for lines that use push, in place of their own. state_clear
	// leaves it alone, so callers set it themselves.
	uint32_t expires;
	// Only the first domainc entries are in use; state_clear releases just those.
	char *domains[DOMAINS_MAX];
	size_t domainc;
};

struct push_state push = {nullptr, nullptr, nullptr, nullptr,
			  EXPIRES_DEFAULT, {}, 0};
struct svi_cmd_reg cmd_reg;

void state_clear(struct push_state *st)
{
	st->provider = (char *)mem_deref(st->provider);
	st->token = (char *)mem_deref(st->token);
	st->param = (char *)mem_deref(st->param);
	st->proxy = (char *)mem_deref(st->proxy);
	for (size_t i = 0; i < st->domainc; i++)
		st->domains[i] = (char *)mem_deref(st->domains[i]);
	st->domainc = 0;
}

/* 1 to max characters of letters, digits and "&-.:_". */
bool word_ok(const char *s, size_t max)
{
	const size_t n = s ? strlen(s) : 0;
	if (n < 1 || n > max)
		return false;
	// contact_params prints these words into the Contact parameters unescaped, so separators such
	// as ";" and "=" have to be refused here.
	for (size_t i = 0; i < n; i++)
		if (!isalnum((unsigned char)s[i]) && !strchr("&-.:_", s[i]))
			return false;
	return true;
}

bool domain_ok(const char *s)
{
	const size_t n = s ? strlen(s) : 0;
	// A leading dot is refused because uses_push looks for the dot before the domain itself.
	if (n < 1 || n > DOMAIN_MAX || s[0] == '.' || s[n - 1] == '.')
		return false;
	for (size_t i = 0; i < n; i++)
		if (!isalnum((unsigned char)s[i]) && s[i] != '-' && s[i] != '.')
			return false;
	return true;
}

bool proxy_ok(const char *s)
{
	struct uri uri;
	struct pl pl;
	// Angle brackets, quotes, blanks and line breaks are refused before parsing, so that the
	// stored proxy text cannot contain them.
	if (!str_isset(s) || strpbrk(s, "<>\" \r\n"))
		return false;
	pl_set_str(&pl, s);
	return uri_decode(&uri, &pl) == 0;
}

/* Whether a line of this account with this interval uses push. */
bool uses_push(const struct account *acc, uint32_t interval)
{
	const struct uri *luri = account_luri(acc);
	// An interval of 0 means that the line does not register, so it has no Contact to carry push
	// parameters.
	if (!interval || !push.token || !luri || !pl_isset(&luri->host))
		return false;
	const struct pl *host = &luri->host;
	for (size_t i = 0; i < push.domainc; i++) {
		const size_t dl = strlen(push.domains[i]);
		if (!pl_strcasecmp(host, push.domains[i]))
			return true;
		// Accepts subdomains, but only at a dot. For "example.com" (11 characters),
		// "pbx.example.com" has its dot at 15 - 11 - 1 = 3 and matches; "myexample.com" has "y" at
		// 1 and does not.
		if (host->l > dl + 1 && host->p[host->l - dl - 1] == '.' &&
		    !strncasecmp(host->p + host->l - dl, push.domains[i], dl))
			return true;
	}
	return false;
}

int contact_params(char **out)
{
	// The caller owns the text. Provider "p" and token "t" without a param give
	// "pn-provider=p;pn-prid=t;pn-silent=1".
	return re_sdprintf(out, "pn-provider=%s;pn-prid=%s%s%s;pn-silent=1",
			   push.provider, push.token,
			   push.param ? ";pn-param=" : "",
			   push.param ? push.param : "");
}

bool has_params(const struct ua *ua)
{
	// Contact parameters on the account serve as the mark of a line that push has been applied to,
	// whatever the push state says now.
	return str_isset(account_contact_params(ua_account(ua)));
}

void reapply_line(const char *id, struct ua *ua, const char *proxy,
		  uint32_t regint, void *arg)
{
	// Takes in lines that still carry parameters, which may have to lose them, and lines that
	// should now get them. The others are left alone and do not register again.
	if (!has_params(ua) && !uses_push(ua_account(ua), regint))
		return;
	if (push_account_apply(ua, proxy, regint, true))
		_warning("push: account %s not updated\n", id);
}

int dup_opt(char **out, const char *s)
{
	return s ? str_dup(out, s) : 0;
}

int cmd_set(const struct odict *args, struct odict **data,
	    const char **error)
{
	const char *token = odict_get_str(args, "token");
	// A missing or empty token turns push off. The state is cleared before the lines are visited,
	// so uses_push is false for them and those with parameters return to their own proxy and
	// interval.
	if (!str_isset(token)) {
		const uint32_t expires = push.expires;
		state_clear(&push);
		push.expires = expires;
		accounts_apply(reapply_line, nullptr);
		return 0;
	}

	*error = "invalid";
	const char *provider = odict_get_str(args, "provider");
	const char *param = odict_get_str(args, "param");
	const char *proxy = odict_get_str(args, "proxy");
	const struct odict *domains = odict_get_arr(args, "domains");
	uint32_t expires = EXPIRES_DEFAULT;
	// odict_lookup tells an absent member from one of the wrong type: the first is allowed, while
	// the second reads as null and is refused. The whole request is checked before state_clear, so
	// a refused one leaves the current state in place.
	if ((odict_lookup(args, "provider") && !word_ok(provider, PROVIDER_MAX)) ||
	    !word_ok(token, TOKEN_MAX) ||
	    (odict_lookup(args, "param") && !word_ok(param, PARAM_MAX)) ||
	    (odict_lookup(args, "proxy") && !proxy_ok(proxy)))
		return EINVAL;
	if (odict_lookup(args, "expires") &&
	    (!odict_get_u32(args, "expires", &expires) ||
	     expires < EXPIRES_MIN || expires > EXPIRES_MAX))
		return EINVAL;
	if (odict_lookup(args, "domains")) {
		// The limit keeps the copying loop below within push.domains. An empty array is accepted
		// and differs from a missing one: no line then matches, as the service domain is not
		// filled in.
		if (!domains || list_count(&domains->lst) > DOMAINS_MAX)
			return EINVAL;
		for (struct le *le = domains->lst.head; le; le = le->next)
			if (!domain_ok(odict_entry_str(odict_entry_of(le))))
				return EINVAL;
	}

	state_clear(&push);
	push.expires = expires;
	// The strings are copied, because the state has to outlive the request's arguments.
	int err = str_dup(&push.provider, provider ? provider : "fcm");
	err |= str_dup(&push.token, token);
	err |= dup_opt(&push.param, param);
	err |= dup_opt(&push.proxy, proxy);
	if (domains) {
		for (struct le *le = domains->lst.head; le; le = le->next)
			err |= str_dup(&push.domains[push.domainc++],
				       odict_entry_str(odict_entry_of(le)));
	}
	else {
		err |= str_dup(&push.domains[push.domainc++], service_domain);
	}
	// A partly copied state is not kept: clearing it removes the token too, so push counts as off.
	if (err) {
		state_clear(&push);
		*error = "failed";
		return err;
	}
	*error = nullptr;

	// The new state must be complete by now, as reapply_line reads it through uses_push and
	// push_account_apply.
	accounts_apply(reapply_line, nullptr);
	_info("push: %s token set (%zu domains)\n", push.provider,
	      push.domainc);
	return 0;
}

void add_line_id(const char *id, struct ua *ua, const char *proxy,
		 uint32_t regint, void *arg)
{
	struct odict *arr = (struct odict *)arg;
	if (!has_params(ua))
		return;
	// The dictionary needs a key for each entry, so the present count serves as index: "0", "1"
	// and so on.
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%u", list_count(&arr->lst));
	(void)odict_add_str(arr, index, id);
}

int cmd_get(const struct odict *args, struct odict **data,
	    const char **error)
{
	struct odict *o = nullptr, *domains = nullptr, *accounts = nullptr;
	int err = odict_alloc(&o, 8);
	err |= odict_alloc(&domains, DOMAINS_MAX);
	err |= odict_alloc(&accounts, 8);
	if (!err) {
		const bool active = push.token != nullptr;
		err = odict_add_bool(o, "active", active);
		if (push.provider)
			err |= odict_add_str(o, "provider", push.provider);
		if (push.param)
			err |= odict_add_str(o, "param", push.param);
		if (push.proxy)
			err |= odict_add_str(o, "proxy", push.proxy);
		// Reported only with a token, since the interval holds a value even while push is off.
		if (active)
			err |= odict_add_int(o, "expires", push.expires);
		for (size_t i = 0; i < push.domainc; i++) {
			char index[12];
			(void)re_snprintf(index, sizeof(index), "%zu", i);
			err |= odict_add_str(domains, index, push.domains[i]);
		}
		// Lists the lines that carry the parameters, not those whose domain would match.
		accounts_apply(add_line_id, accounts);
		err |= odict_add_arr(o, "domains", domains);
		err |= odict_add_arr(o, "accounts", accounts);
	}
	// These release the local references; on success the arrays stay alive inside o.
	mem_deref(domains);
	mem_deref(accounts);
	if (err)
		mem_deref(o);
	else
		*data = o;
	return err;
}

void wake_line(const char *id, struct ua *ua, const char *proxy,
	       uint32_t regint, void *arg)
{
	// Goes by the parameters applied to the account, so lines without push keep their registration
	// timing. Only refreshes that started without error are counted.
	if (!has_params(ua))
		return;
	const int err = ua_refresh_register(ua);
	if (err)
		_warning("push: account %s: register failed (%m)\n", id, err);
	else
		++*(unsigned *)arg;
}

/* The provisioning client hears of every push, whether or not the lines
 * use push. */
int cmd_wake(const struct odict *args, struct odict **data,
	     const char **error)
{
	prov_wake();
	// The provisioning client has already been told by now, even though the command then fails.
	if (!push.token) {
		*error = "not_active";
		return EINVAL;
	}
	unsigned n = 0;
	accounts_apply(wake_line, &n);
	int err = odict_alloc(data, 2);
	return err ? err : odict_add_int(*data, "accounts", n);
}

const struct svi_cmd cmd_table[] = {
	{"push.set", cmd_set},
	{"push.get", cmd_get},
	{"push.wake", cmd_wake},
};

} // namespace

// Sets a line's Contact parameters, proxy, interval and failover, either for push or from the
// values passed in. With reapply false it changes the account only, and the caller has to update
// the agent and register. With reapply true it does both itself.
int push_account_apply(struct ua *ua, const char *proxy, uint32_t interval,
		       bool reapply)
{
	struct account *acc = ua ? ua_account(ua) : nullptr;
	if (!acc)
		return EINVAL;
	const bool uses = uses_push(acc, interval);
	char *params = nullptr;
	// Without push, params stays null, and passing that null below removes the parameters of an
	// earlier push state.
	if (uses && contact_params(&params))
		return ENOMEM;

	// When proxy, interval and parameters already match, a fresh REGISTER is enough and the agent
	// is not updated. This needs a push proxy; without one the full path is taken.
	if (reapply && uses && push.proxy &&
	    !str_cmp(account_outbound(acc, 0), push.proxy) &&
	    account_regint(acc) == push.expires &&
	    !str_cmp(account_contact_params(acc), params)) {
		mem_deref(params);
		return ua_refresh_register(ua);
	}

	int err = account_set_contact_params(acc, params);
	// A push line without a push proxy keeps the proxy it was given.
	err |= account_set_outbound(acc, uses && push.proxy ? push.proxy
							     : proxy, 0);
	err |= account_set_regint(acc, uses ? push.expires : interval);
	// Failover is on only for a line without push that has a second outbound proxy.
	err |= account_set_failover(acc, !uses && account_outbound(acc, 1));
	mem_deref(params);
	if (!reapply || err)
		return err;
	err = ua_update_account(ua);
	// With an interval of 0 the account is updated but not registered.
	if (!err && interval)
		err = ua_register(ua);
	return err;
}

bool push_same_route(const struct ua *ua, const char *proxy)
{
	const struct account *acc = ua ? ua_account(ua) : nullptr;
	if (!acc)
		return false;
	// A push line may have the push proxy in its first outbound slot, so comparing that with the
	// configured proxy would report a change that is not one.
	if (str_isset(account_contact_params(acc)))
		return true;
	const char *first = account_outbound(acc, 0);
	// No proxy and an empty one count as the same route.
	return !str_cmp(first ? first : "", proxy ? proxy : "");
}

int push_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void push_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	state_clear(&push);
	// state_clear does not reset the interval, so the default is restored here for the next start.
	push.expires = EXPIRES_DEFAULT;
}
