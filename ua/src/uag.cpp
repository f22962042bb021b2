// The agent group's SIP stack. Until the SIP stack is built this keeps only
// what the core's start and stop need: the exit handler runs as soon as the
// user agents are asked to stop, since there are none.
#include "ua.h"

namespace {
ua_exit_h *uag_exith;
void *uag_exit_arg;
} // namespace

int ua_init(const char *software, bool udp, bool tcp, bool tls)
{
	return software ? 0 : EINVAL;
}

void ua_close(void)
{
	uag_exith = nullptr;
	uag_exit_arg = nullptr;
}

void ua_stop_all(bool forced)
{
	if (uag_exith)
		uag_exith(uag_exit_arg);
}

void uag_set_exit_handler(ua_exit_h *exith, void *arg)
{
	uag_exith = exith;
	uag_exit_arg = arg;
}

int uag_reset_transp(bool reg, bool reinvite)
{
	return 0;
}

struct sip *uag_sip(void)
{
	return nullptr;
}
