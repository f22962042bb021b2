// A service client's registrations, made and dropped in one place.
#include "services/client.h"

#include "svassert.h"

// Registers the commands and then the watch, and drops them in reverse order; started, set last
// and cleared first, makes a repeated stop return false without touching either registration.
void svc_client_start(struct svc_client *c, const struct svi_cmd *table,
		      size_t count, void (*config)(const struct odict *cfg),
		      void (*forget)(void))
{
	SV_ASSERT(c && !c->started);
	svi_cmd_register(&c->cmds, table, count);
	c->watch.config = config;
	c->watch.forget = forget;
	prov_watch_register(&c->watch);
	c->started = true;
}

bool svc_client_stop(struct svc_client *c)
{
	if (!c->started)
		return false;
	c->started = false;
	prov_watch_unregister(&c->watch);
	svi_cmd_unregister(&c->cmds);
	return true;
}
