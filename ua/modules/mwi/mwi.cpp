// The message-waiting subscription: once a line registers, a SUBSCRIBE
// for "message-summary" (RFC 3842) goes to its server, and every NOTIFY
// body reaches the core as the bus event MWI_NOTIFY. The subscription
// follows the registration's local address and ends with the user agent.
#include "module.h"
#include "account.h"
#include "bevent.h"
#include "log.h"
#include "ua.h"

namespace {

// Keeps at most one live subscription object per user agent on a list, driven by bus events. A
// successful registration creates the object or, when the local address has changed, replaces it.
// A shutdown event releases the subscription but keeps the object for a short time, so that a last
// NOTIFY can still be handled. The object holds a reference to its user agent, and its destructor
// undoes timer, list entry and references, so dropping the object is enough to clean up.
enum {
	MWI_EXPIRES = 600,
	SHUTDOWN_DELAY_MS = 500,
};

struct mwi {
	struct le le;
	struct sipsub *sub;
	struct ua *ua;
	struct tmr tmr;
	struct sa laddr;
	bool shutdown;
};

struct list mwil;

void mwi_destructor(void *arg)
{
	struct mwi *mwi = (struct mwi *)arg;
	tmr_cancel(&mwi->tmr);
	list_unlink(&mwi->le);
	mem_deref(mwi->sub);
	mem_deref(mwi->ua);
}

struct mwi *mwi_find(const struct ua *ua)
{
	for (struct le *le = mwil.head; le; le = le->next) {
		struct mwi *mwi = (struct mwi *)le->data;
		if (mwi->ua == ua)
			return mwi;
	}
	return nullptr;
}

const char *aor_of(const struct mwi *mwi)
{
	return account_aor(ua_account(mwi->ua));
}

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct mwi *mwi = (struct mwi *)arg;

	// The body need not end in a NUL, so "%b" takes its start and length. An empty NOTIFY is
	// answered below but raises no event.
	if (mbuf_get_left(msg->mb))
		(void)bevent_ua_emit(BEVENT_MWI_NOTIFY, mwi->ua, "%b",
				     mbuf_buf(msg->mb),
				     mbuf_get_left(msg->mb));
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	// After shutdown one NOTIFY is enough: the object goes now, and its destructor cancels the
	// release timer.
	if (mwi->shutdown)
		mem_deref(mwi);
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	struct mwi *mwi = (struct mwi *)arg;
	char reason[128] = "";

	if (err)
		(void)str_error(err, reason, sizeof(reason));
	// The log line reads the account through mwi->ua, so it has to come before the object is
	// dropped.
	_info("mwi: subscription for %s closed: %s (%u %r)\n", aor_of(mwi),
	      reason, msg ? msg->scode : 0, msg ? &msg->reason : &pl_null);
	mem_deref(mwi);
}

void subscribe(struct ua *ua)
{
	struct account *acc = ua_account(ua);
	struct mwi *mwi = (struct mwi *)mem_zalloc(sizeof(*mwi),
						   mwi_destructor);
	if (!mwi)
		return;
	tmr_init(&mwi->tmr);
	list_append(&mwil, &mwi->le, mwi);
	mwi->ua = (struct ua *)mem_ref(ua);
	if (const struct sa *laddr = ua_reg_laddr(ua))
		mwi->laddr = *laddr;

	_info("mwi: subscribing to messages for %s\n", account_aor(acc));

	const char *route = ua_outbound(ua);
	int err = sipevent_subscribe(
		&mwi->sub, uag_sipevent_sock(), account_aor(acc), nullptr,
		account_aor(acc), "message-summary", nullptr, MWI_EXPIRES,
		ua_cuser(ua), route ? &route : nullptr, route ? 1 : 0,
		account_auth_h, acc, true, nullptr, notify_handler,
		close_handler, mwi,
		"Accept: application/simple-message-summary\r\n");
	if (err) {
		_warning("mwi: subscribe ERROR: %m\n", err);
		mem_deref(mwi);
	}
}

void release_handler(void *arg)
{
	mem_deref(arg);
}

void mwi_shutdown(struct mwi *mwi)
{
	_info("mwi: shutdown of %s\n", aor_of(mwi));
	mwi->shutdown = true;
	if (!mwi->sub) {
		mem_deref(mwi);
		return;
	}
	struct sipsub *sub = mwi->sub;
	// With the field cleared, the destructor no longer touches the subscription, which is handed
	// to uag_sipsub_release.
	mwi->sub = nullptr;
	uag_sipsub_release(sub);
	tmr_start(&mwi->tmr, SHUTDOWN_DELAY_MS, release_handler, mwi);
}

void registered(struct ua *ua)
{
	struct mwi *mwi = mwi_find(ua);
	const bool wanted = account_mwi(ua_account(ua));
	if (!mwi) {
		if (wanted)
			subscribe(ua);
		return;
	}

	const struct sa *laddr = ua_reg_laddr(ua);
	// An object already shutting down is left to its timer, and an unset or unchanged address
	// needs no action. If no address was known when subscribing, laddr is still zeroed, so the
	// first one that is set counts as a move.
	if (mwi->shutdown || !laddr || !sa_isset(laddr, SA_ALL) ||
	    sa_cmp(laddr, &mwi->laddr, SA_ALL))
		return;

	_info("mwi: %s moved to %J, subscribing again\n", aor_of(mwi), laddr);
	mem_deref(mwi);
	if (wanted)
		subscribe(ua);
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct ua *ua = bevent_get_ua(event);
	if (!ua || event->ec != BEVENT_CLASS_UA)
		return;

	switch (ev) {
	case BEVENT_REGISTER_OK:
		registered(ua);
		break;
	case BEVENT_SHUTDOWN:
		if (struct mwi *mwi = mwi_find(ua))
			mwi_shutdown(mwi);
		break;
	default:
		break;
	}
}

int mwi_init(void)
{
	list_init(&mwil);
	return bevent_register(bus_handler, nullptr);
}

int mwi_close(void)
{
	// Unregistering comes first, so that no event can add a subscription once the list is flushed.
	bevent_unregister(bus_handler);
	list_flush(&mwil);
	return 0;
}

} // namespace

const struct mod_export exports_mwi = {
	"mwi", "application", mwi_init, mwi_close,
};
