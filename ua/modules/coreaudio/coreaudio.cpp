// The CoreAudio source and player.
#include "module.h"

const struct mod_export exports_coreaudio = {
	"coreaudio", "audio", module_noop, module_noop,
};
