// SIP calls. Until calls are built a call is only a member of its user
// agent's call list.
#include "call.h"

struct call {
	struct le le;
	struct ua *ua;
};

namespace {

void call_destructor(void *arg)
{
	struct call *call = (struct call *)arg;
	list_unlink(&call->le);
}

} // namespace

int call_alloc(struct call **callp, struct list *lst, struct ua *ua)
{
	if (!callp || !lst || !ua)
		return EINVAL;
	struct call *call = (struct call *)mem_zalloc(sizeof(*call),
						      call_destructor);
	if (!call)
		return ENOMEM;
	call->ua = ua;
	list_append(lst, &call->le, call);
	*callp = call;
	return 0;
}

struct ua *call_get_ua(const struct call *call)
{
	return call ? call->ua : nullptr;
}
