// User agents: creation from an account line, the contact user, the SIP
// option tags with the Allow, Supported and Require headers built from
// them, the account's custom headers, and the end of a user agent.
#include "ua.h"
#include "account.h"
#include "bevent.h"
#include "conf.h"
#include "custom_hdrs.h"
#include "log.h"
#include "reg.h"

enum {
	UA_EXTENSIONS_MAX = 8,
	CUSER_RANDOM_LEN = 15,
};

struct ua {
	struct le le;
	struct account *acc;
	struct list regl;
	struct list calls;
	struct pl extensionv[UA_EXTENSIONS_MAX];
	size_t extensionc;
	char *cuser;
	char *pub_gruu;
	struct list xhdr_filter;
};

namespace {

struct xhdr_name {
	struct le le;
	char *name;
};

void xhdr_destructor(void *arg)
{
	struct xhdr_name *x = (struct xhdr_name *)arg;
	list_unlink(&x->le);
	mem_deref(x->name);
}

void ua_destructor(void *arg)
{
	struct ua *ua = (struct ua *)arg;

	list_unlink(&ua->le);
	if (!list_isempty(&ua->regl))
		(void)bevent_ua_emit(BEVENT_UNREGISTERING, ua, nullptr);
	for (struct le *le = ua->calls.head; le; le = le->next)
		(void)bevent_call_emit(BEVENT_CALL_CLOSED,
				       (struct call *)le->data,
				       "User-Agent deleted");
	list_flush(&ua->calls);
	list_flush(&ua->regl);
	mem_deref(ua->cuser);
	mem_deref(ua->pub_gruu);
	mem_deref(ua->acc);
	uag_ua_gone();
	list_flush(&ua->xhdr_filter);
}

void add_extension(struct ua *ua, const char *tag)
{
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

	list_append(uag_list(), &ua->le, ua);
	(void)bevent_ua_emit(BEVENT_CREATE, ua, "%s", account_aor(ua->acc));

 out:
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
	ua->extensionc = 0;
	list_flush(&ua->regl);
	return register_client_step(ua);
}

unsigned ua_destroy(struct ua *ua)
{
	if (!ua)
		return 0;

	list_unlink(&ua->le);
	(void)bevent_ua_emit(BEVENT_SHUTDOWN, ua, nullptr);
	list_flush(&ua->calls);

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
	for (size_t i = 0; i < ua->extensionc; i++)
		err |= re_hprintf(pf, "%s%r", i ? "," : " ",
				  &ua->extensionv[i]);
	err |= re_hprintf(pf, "\r\n");
	return err;
}

int ua_print_require(struct re_printf *pf, const struct ua *ua)
{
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
