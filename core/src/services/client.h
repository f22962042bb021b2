// The start and stop that the service clients share: each registers its
// command table and its provisioning watch from its _init and drops both
// at its _close, once. Core thread only.
#pragma once

#include "cmd.h"
#include "services/prov/prov.h"

struct svc_client {
	struct svi_cmd_reg cmds;
	struct prov_watch watch;
	bool started;
};

/* Registers the count rows of table and a watch of config and forget
 * (either may be null: see prov_watch). c must not be started already. */
void svc_client_start(struct svc_client *c, const struct svi_cmd *table,
		      size_t count, void (*config)(const struct odict *cfg),
		      void (*forget)(void));

/* Unregisters both. False, with nothing done, when c was not started
 * (its start failed or never ran), so that a _close can return early. */
bool svc_client_stop(struct svc_client *c);
