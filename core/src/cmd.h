// The JSON command channel: the dispatcher, the registry of the modules'
// command tables, and the reply to every command.
#pragma once

#include "compat.h"

typedef int (svi_cmd_h)(const struct odict *args, struct odict **data,
			const char **error);

/* A handler whose work goes on over turns of the loop (so that commands
 * and calls are answered meanwhile) takes the command's id (svi_cmd_id)
 * and returns EINPROGRESS: it answers later, once, with core_result. */
uint64_t svi_cmd_id(const struct odict *args);

/* A command whose reply can hold thousands of rows writes its data object
 * as JSON text with pf instead of building a tree. It refuses (error set,
 * non-zero) before writing anything; a failure while writing answers the
 * command with the error alone. */
typedef int (svi_cmd_print_h)(const struct odict *args, struct re_printf *pf,
			      const char **error);

/* One of h and print. */
struct svi_cmd {
	const char *name;
	svi_cmd_h *h;
	svi_cmd_print_h *print;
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
