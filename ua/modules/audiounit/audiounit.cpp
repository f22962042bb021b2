// The audio-unit source and player.
#include "module.h"

const struct mod_export exports_audiounit = {
	"audiounit", "audio", module_noop, module_noop,
};
