// Caller display: until the module is built a call shows the number it
// was dialled on ("X-SV-DID"), or, for an outgoing call without it, the
// line's main caller ID.
#include "corefeatures.h"

#include "call.h"
#include "custom_hdrs.h"

enum {
	DID_MAX = 31,
};

namespace {

struct did_ctx {
	char did[DID_MAX + 1];
};

int did_h(const struct pl *name, const struct pl *val, void *arg)
{
	struct did_ctx *ctx = (struct did_ctx *)arg;
	if (pl_strcasecmp(name, "X-SV-DID"))
		return 0;
	(void)pl_strcpy(val, ctx->did, sizeof(ctx->did));
	return 1;
}

} // namespace

int display_init(void)
{
	return 0;
}

void display_close(void)
{
}

int display_encode(const struct call *call, struct odict *o)
{
	struct did_ctx ctx = {};
	(void)custom_hdrs_apply(call_get_custom_hdrs(call), did_h, &ctx);
	if (!ctx.did[0] && call_is_outgoing(call))
		str_ncpy(ctx.did, account_caller_id(call_get_ua(call)),
			 sizeof(ctx.did));
	return ctx.did[0] ? odict_add_str(o, "did", ctx.did) : 0;
}
