// The core's log level and its SIP trace follow the settings "logs.level"
// and "logs.sip_trace" from the start on.
#include "logsettings.h"

#include "core.h"

#include "events.h"
#include "logfile.h"
#include "settings.h"

namespace {

bool setting_on(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e && odict_entry_type(e) == ODICT_BOOL && e->u.boolean;
}

/* The start options' level is the interface's SVILO_LOG_LEVEL, "info"
 * when that is unset: any other is a developer's, and holds for the run. */
bool level_given(void)
{
	const char *level = core_conf_get()->log_level;
	return str_isset(level) && str_casecmp(level, "info") != 0;
}

void apply(void)
{
	if (!level_given())
		log_level_set(core_log_level_of(settings_str("logs.level", "info")));
	logfile_trace_follow(setting_on("logs.sip_trace"));
	events_sip_trace_refresh();
}

struct settings_watch watch = {LE_INIT, apply};

} // namespace

enum log_level core_log_level_of(const char *word)
{
	if (!str_casecmp(word, "debug"))
		return LEVEL_DEBUG;
	if (!str_casecmp(word, "warn"))
		return LEVEL_WARN;
	if (!str_casecmp(word, "error"))
		return LEVEL_ERROR;
	return LEVEL_INFO;
}

void core_log_follow(void)
{
	apply();
	settings_watch_register(&watch);
}

void core_log_unfollow(void)
{
	settings_watch_unregister(&watch);
}
