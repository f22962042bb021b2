// User agents. Until accounts are built a user agent holds only its calls.
#include "ua.h"

struct ua {
	struct list calls;
};

namespace {

void ua_destructor(void *arg)
{
	struct ua *ua = (struct ua *)arg;
	list_flush(&ua->calls);
}

} // namespace

int ua_alloc(struct ua **uap, const char *aor)
{
	if (!uap || !aor)
		return EINVAL;
	struct ua *ua = (struct ua *)mem_zalloc(sizeof(*ua), ua_destructor);
	if (!ua)
		return ENOMEM;
	list_init(&ua->calls);
	*uap = ua;
	return 0;
}

struct list *ua_calls(const struct ua *ua)
{
	return ua ? (struct list *)&ua->calls : nullptr;
}
