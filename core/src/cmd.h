// The JSON command channel: the dispatcher, the registry of the modules'
// command tables, and the reply to every command.
#pragma once

#include "compat.h"

typedef int (svi_cmd_h)(const struct odict *args, struct odict **data,
			const char **error);

struct svi_cmd {
	const char *name;
	svi_cmd_h *h;
};

struct svi_cmd_reg {
	struct le le;
	const struct svi_cmd *table;
	size_t count;
};

void svi_cmd_register(struct svi_cmd_reg *reg, const struct svi_cmd *table,
		      size_t count);
void svi_cmd_unregister(struct svi_cmd_reg *reg);

void cmd_dispatch(const char *json);
void core_result(uint64_t id, int err, const char *error, struct odict *data);
