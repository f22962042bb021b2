// The engine's command registry: a list of the registrants' constant
// tables. A new table may not reuse the short key or the name of a row
// that an earlier table serves with a handler.
#include "commands.h"
#include "log.h"

struct commands {
	struct list cmdl;
};

namespace {

/* One registered table; releasing it unlinks it from the registry. */
struct cmds {
	struct le le;
	const struct cmd *cmdv;
	size_t cmdc;
};

void commands_destructor(void *arg)
{
	struct commands *commands = (struct commands *)arg;
	list_flush(&commands->cmdl);
}

void cmds_destructor(void *arg)
{
	struct cmds *cmds = (struct cmds *)arg;
	list_unlink(&cmds->le);
}

struct cmds *cmds_find(const struct commands *commands,
		       const struct cmd *cmdv)
{
	struct le *le;
	LIST_FOREACH(&commands->cmdl, le) {
		struct cmds *cmds = (struct cmds *)le->data;
		if (cmds->cmdv == cmdv)
			return cmds;
	}
	return nullptr;
}

/* The first row with a handler that the match accepts, over all tables. */
template <typename Match>
const struct cmd *cmd_find(const struct commands *commands, Match match)
{
	struct le *le;
	LIST_FOREACH(&commands->cmdl, le) {
		const struct cmds *cmds = (const struct cmds *)le->data;
		for (size_t i = 0; i < cmds->cmdc; i++) {
			const struct cmd *cmd = &cmds->cmdv[i];
			if (cmd->h && match(cmd))
				return cmd;
		}
	}
	return nullptr;
}

int cmd_check(const struct commands *commands, const struct cmd *cmd)
{
	if (cmd->key) {
		const struct cmd *x = cmd_find(commands, [cmd](const struct cmd *c) {
			return c->key == cmd->key;
		});
		if (x) {
			_warning("short command '%c' already registered as"
				 " \"%s\"\n", x->key, x->name);
			return EALREADY;
		}
		if (cmd->key == '/') {
			_warning("cmd: cannot register command with short key"
				 " '%c'\n", cmd->key);
			return EINVAL;
		}
	}

	if (str_isset(cmd->name) &&
	    cmd_find(commands, [cmd](const struct cmd *c) {
		    return !str_casecmp(c->name, cmd->name);
	    })) {
		_warning("cmd: long command '%s' already registered\n",
			 cmd->name);
		return EINVAL;
	}
	return 0;
}

} // namespace

int cmd_init(struct commands **commandsp)
{
	if (!commandsp)
		return EINVAL;
	struct commands *commands = (struct commands *)mem_zalloc(
		sizeof(*commands), commands_destructor);
	if (!commands)
		return ENOMEM;
	list_init(&commands->cmdl);
	*commandsp = commands;
	return 0;
}

int cmd_register(struct commands *commands, const struct cmd *cmdv,
		 size_t cmdc)
{
	if (!commands || !cmdv || !cmdc)
		return EINVAL;
	if (cmds_find(commands, cmdv))
		return EALREADY;

	for (size_t i = 0; i < cmdc; i++) {
		int err = cmd_check(commands, &cmdv[i]);
		if (err)
			return err;
	}

	struct cmds *cmds = (struct cmds *)mem_zalloc(sizeof(*cmds),
						      cmds_destructor);
	if (!cmds)
		return ENOMEM;
	cmds->cmdv = cmdv;
	cmds->cmdc = cmdc;
	list_append(&commands->cmdl, &cmds->le, cmds);
	return 0;
}

void cmd_unregister(struct commands *commands, const struct cmd *cmdv)
{
	if (!commands || !cmdv)
		return;
	mem_deref(cmds_find(commands, cmdv));
}
