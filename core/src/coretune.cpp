// Settings and network changes turned into engine parameters.
#include "core.h"

#include "conf.h"
#include "corefeatures.h"
#include "echo.h"
#include "log.h"
#include "net.h"
#include "settings.h"
#include "svua.h"

#include <cstdlib>
#include <cstring>

namespace {

bool print_laddr(const char *ifname, const struct sa *sa, void *arg)
{
	return re_hprintf((struct re_printf *)arg, "%s=%J;", ifname, sa) != 0;
}

int print_laddrs(struct re_printf *pf, void *arg)
{
	return net_laddr_apply((const struct network *)arg, print_laddr, pf);
}

bool add_if_usable(const char *ifname, const struct sa *sa, void *arg)
{
	struct network *net = (struct network *)arg;
	if (net_ifaddr_filter(net, ifname, sa))
		(void)net_add_address_ifname(net, sa, ifname);
	return false;
}

const char *setting_str(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e ? odict_entry_str(e) : nullptr;
}

} // namespace

bool core_net_reread(void)
{
	struct network *net = svua_network();
	char *before = nullptr, *after = nullptr;

	(void)re_sdprintf(&before, "%H", print_laddrs, net);
	net_flush_addresses(net);
	(void)net_if_apply(add_if_usable, net);
	(void)re_sdprintf(&after, "%H", print_laddrs, net);

	const bool changed = !before || !after || strcmp(before, after) != 0;
	mem_deref(before);
	mem_deref(after);
	return changed;
}

namespace {

void retune(void)
{
	core_audio_tune();
	core_jbuf_tune();
}

struct settings_watch tune_watch = {LE_INIT, retune};

} // namespace

void core_tune_follow(void)
{
	settings_watch_register(&tune_watch);
}

void core_tune_unfollow(void)
{
	settings_watch_unregister(&tune_watch);
}

void core_audio_tune(void)
{
	const char *nr = setting_str("audio.noise_reduction");
	if (!nr)
		nr = "auto";

	int level;
	if (!str_cmp(nr, "off"))
		level = 0;
	else if (!str_cmp(nr, "strong"))
		level = 2;
	else if (!str_cmp(nr, "max"))
		level = 3;
	else if (!str_cmp(nr, "auto"))
		level = audiodev_mic_headset() ? 1 : 2;
	else
		level = 1;

	bool gain = true;
	const struct odict_entry *g = settings_value("audio.auto_gain");
	if (g && g->type == ODICT_BOOL)
		gain = g->u.boolean;

	echo_tune(level, gain);
}

void core_jbuf_tune(void)
{
	struct config *cfg = conf_config();
	uint32_t ms = (uint32_t)strtoul(core_conf_get()->jbuf_range, nullptr,
					10);

	const char *s = setting_str("audio.jitter_buffer_ms");
	if (s && str_cmp(s, "auto")) {
		const unsigned long want = strtoul(s, nullptr, 10);
		if (want && want <= cfg->avt.audio.jbuf_del.max)
			ms = (uint32_t)want;
	}

	if (ms != cfg->avt.audio.jbuf_del.min)
		_info("core: jitter buffer %u ms from the next call\n", ms);
	cfg->avt.audio.jbuf_del.min = ms;
}
