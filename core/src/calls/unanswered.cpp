// A call that its server never answered: the line registers again at
// once, so that a registrar that stopped answering fails the line now
// instead of at its next refresh, maybe an hour later.
#include "corefeatures.h"

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "log.h"
#include "ua.h"

namespace {

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct call *call = bevent_get_call(event);
	if (ev != BEVENT_CALL_CLOSED || !call_server_silent(call))
		return;
	struct ua *ua = call_get_ua(call);
	_info("svilo: %s: no answer from the server, registering again\n",
	      account_aor(ua_account(ua)));
	const int err = ua_refresh_register(ua);
	if (err)
		_warning("svilo: cannot register again (%m)\n", err);
}

} // namespace

int unanswered_init(void)
{
	return bevent_register(bus_handler, nullptr);
}

void unanswered_close(void)
{
	bevent_unregister(bus_handler);
}
