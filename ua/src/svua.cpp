// The engine's global context: built at start from the configuration
// record, taken down at stop. The registries are lists of the entries
// that the built-in modules register; the modules own the entries and
// take them out again when they close, after the context is gone.
#include "svua.h"
#include "commands.h"
#include "conf.h"
#include "contact.h"
#include "log.h"
#include "message.h"
#include "module.h"
#include "net.h"
#include "play.h"
#include "ua.h"

#include <iterator>

namespace {

struct svua {
	struct network *net;
	struct contacts *contacts;
	struct commands *commands;
	struct player *player;
	struct message *message;

	struct list mnatl;
	struct list mencl;
	struct list aucodecl;
	struct list ausrcl;
	struct list auplayl;
	struct list aufiltl;
	struct list vidcodecl;
	struct list vidsrcl;
	struct list vidispl;
	struct list vidfiltl;
} svua;

/* The command's parameter text as a slice; empty for none. */
struct pl cmd_param(void *arg)
{
	struct pl pl = PL_INIT;
	pl_set_str(&pl, (const char *)arg);
	return pl;
}

int cmd_quit(struct re_printf *pf, void *arg)
{
	ua_stop_all(false);
	return 0;
}

int cmd_insmod(struct re_printf *pf, void *arg)
{
	static const struct pl here = PL(".");
	const struct pl name = cmd_param(arg);
	return module_load(nullptr, &here, &name);
}

int cmd_rmmod(struct re_printf *pf, void *arg)
{
	const struct pl name = cmd_param(arg);
	return module_unload(&name);
}

const struct cmd svua_cmdv[] = {
	{"quit",   'q', 0,       "Quit",          cmd_quit  },
	{"insmod", 0,   CMD_PRM, "Load module",   cmd_insmod},
	{"rmmod",  0,   CMD_PRM, "Unload module", cmd_rmmod },
};

void svua_release(void)
{
	svua.message = (struct message *)mem_deref(svua.message);
	svua.player = (struct player *)mem_deref(svua.player);
	svua.commands = (struct commands *)mem_deref(svua.commands);
	svua.contacts = (struct contacts *)mem_deref(svua.contacts);
	svua.net = (struct network *)mem_deref(svua.net);
}

} // namespace

/* Whatever an earlier start left is released first, also after a failed
 * start, which the core does not close. */
int svua_init(struct config *cfg)
{
	if (!cfg)
		return EINVAL;

	svua_release();
	for (struct list *l : {&svua.mnatl, &svua.mencl, &svua.aucodecl,
			       &svua.ausrcl, &svua.auplayl, &svua.aufiltl,
			       &svua.vidcodecl, &svua.vidsrcl, &svua.vidispl,
			       &svua.vidfiltl})
		list_init(l);

	int err = net_alloc(&svua.net, &cfg->net);
	if (err) {
		_warning("svua: network init failed: %m\n", err);
		return err;
	}

	err = contact_init(&svua.contacts);
	if (err)
		return err;
	err = cmd_init(&svua.commands);
	if (err)
		return err;
	err = cmd_register(svua.commands, svua_cmdv, std::size(svua_cmdv));
	if (err)
		return err;
	err = play_init(&svua.player);
	if (err)
		return err;

	err = message_init(&svua.message);
	if (err) {
		_warning("svua: message init failed: %m\n", err);
		return err;
	}
	return 0;
}

void svua_close(void)
{
	svua_release();
}

const char *svua_version(void)
{
	return "4.12.0";
}

struct network *svua_network(void)
{
	return svua.net;
}

struct contacts *svua_contacts(void)
{
	return svua.contacts;
}

struct commands *svua_commands(void)
{
	return svua.commands;
}

struct player *svua_player(void)
{
	return svua.player;
}

struct list *svua_mnatl(void)
{
	return &svua.mnatl;
}

struct list *svua_mencl(void)
{
	return &svua.mencl;
}

struct list *svua_aucodecl(void)
{
	return &svua.aucodecl;
}

struct list *svua_ausrcl(void)
{
	return &svua.ausrcl;
}

struct list *svua_auplayl(void)
{
	return &svua.auplayl;
}

struct list *svua_aufiltl(void)
{
	return &svua.aufiltl;
}

struct list *svua_vidcodecl(void)
{
	return &svua.vidcodecl;
}

struct list *svua_vidsrcl(void)
{
	return &svua.vidsrcl;
}

struct list *svua_vidispl(void)
{
	return &svua.vidispl;
}

struct list *svua_vidfiltl(void)
{
	return &svua.vidfiltl;
}
