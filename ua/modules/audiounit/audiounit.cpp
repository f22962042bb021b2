// The "audiounit" module: the default devices through the sound-system
// layer, with the rate converter of the source.
#include "audiounit.h"
#include "../coreaudio/coreaudio.h"
#include "log.h"
#include "module.h"
#include "svua.h"

#include <cctype>

namespace {

// Registers a player and a source under the name "audiounit" and keeps their handles for the time
// the module is loaded. Closing releases both handles, and a failed start uses the same path. The
// helpers for the rest of the driver map sample formats to flags and log a status with its four
// characters.
struct auplay *auplay_au;
struct ausrc *ausrc_au;

int audiounit_close(void)
{
	// mem_deref returns null, which clears the handle, so closing twice or after a partial start
	// does no harm.
	auplay_au = (struct auplay *)mem_deref(auplay_au);
	ausrc_au = (struct ausrc *)mem_deref(ausrc_au);
	return 0;
}

int audiounit_init(void)
{
	_debug("audiounit: using component '%s'\n", cab_get()->name);
	_debug("audiounit: using component '%s'\n", "linear converter");

	int err = auplay_register(&auplay_au, svua_auplayl(), "audiounit",
				  audiounit_player_alloc);
	err |= ausrc_register(&ausrc_au, svua_ausrcl(), "audiounit",
			      audiounit_recorder_alloc);
	// Both registrations are tried before this check, so one may have succeeded; closing takes it
	// back.
	if (err)
		audiounit_close();
	return err;
}

char status_char(int status, int shift)
{
	// The unsigned cast keeps the sign of a negative status out of the shift. For example,
	// 0x666d743f gives "fmt?" over the four shifts.
	const char c = (char)((uint32_t)status >> shift);
	return isprint((unsigned char)c) ? c : '.';
}

} // namespace

uint32_t audiounit_aufmt_to_formatflags(enum sample_fmt fmt)
{
	return coreaudio_aufmt_to_formatflags(fmt);
}

void audiounit_log_status(const char *what, int status)
{
	_warning("audiounit: %s failed: %d (%c%c%c%c)\n", what, status,
		 status_char(status, 24), status_char(status, 16),
		 status_char(status, 8), status_char(status, 0));
}

const struct mod_export exports_audiounit = {
	"audiounit", "audio", audiounit_init, audiounit_close,
};
