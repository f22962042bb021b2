// Placeholder engine context.
#include "svua.h"
#include "net.h"

namespace {
struct network *net;
}

int svua_init(struct config *cfg)
{
	if (!cfg)
		return EINVAL;
	net = (struct network *)mem_deref(net);
	return net_alloc(&net, nullptr);
}

void svua_close(void)
{
	net = (struct network *)mem_deref(net);
}

const char *svua_version(void)
{
	return "4.12.0";
}

struct network *svua_network(void)
{
	return net;
}
