// Settings turned into engine parameters.
#include "core.h"

#include "conf.h"
#include "corefeatures.h"
#include "echo.h"
#include "log.h"
#include "settings.h"

#include <cstdlib>

namespace {

// Turns the user's audio settings into engine parameters: a noise reduction level and gain flag
// for echo_tune, and the minimum jitter buffer delay, written straight into the shared
// configuration.
const char *setting_str(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e ? odict_entry_str(e) : nullptr;
}

} // namespace

void core_audio_tune(void)
{
	const char *nr = setting_str("audio.noise_reduction");
	if (!nr)
		nr = "auto";

	// An unrecognised value gives level 1. With "auto", a failed mixer query counts as no headset,
	// hence 2.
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
	// strtoul stops at the first non-digit, so "100-200" yields 100.
	uint32_t ms = (uint32_t)strtoul(core_conf_get()->jbuf_range, nullptr,
					10);

	const char *s = setting_str("audio.jitter_buffer_ms");
	if (s && str_cmp(s, "auto")) {
		const unsigned long want = strtoul(s, nullptr, 10);
		// Text without leading digits parses as 0 and, like a value above the maximum, keeps the
		// configured delay.
		if (want && want <= cfg->avt.audio.jbuf_del.max)
			ms = (uint32_t)want;
	}

	if (ms != cfg->avt.audio.jbuf_del.min)
		_info("core: jitter buffer %u ms from the next call\n", ms);
	cfg->avt.audio.jbuf_del.min = ms;
}
