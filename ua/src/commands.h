// The engine's registry of text commands. Tables are checked against each
// other when they register; nothing in this system runs them.
#pragma once

#include "compat.h"

enum { CMD_PRM = 1 };

/* arg: the parameter text (const char *) of a command that takes one. */
typedef int (re_cmd_h)(struct re_printf *pf, void *arg);

struct cmd {
	const char *name;
	char key;
	int flags;
	const char *desc;
	re_cmd_h *h;
};

struct commands;

int  cmd_init(struct commands **commandsp);
int  cmd_register(struct commands *commands, const struct cmd *cmdv,
		  size_t cmdc);
void cmd_unregister(struct commands *commands, const struct cmd *cmdv);
