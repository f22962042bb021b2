// The file audio source: plays a WAV file as the microphone.
#include "module.h"

const struct mod_export exports_aufile = {
	"aufile", "ausrc", module_noop, module_noop,
};
