// The Opus codec module: registers the Opus audio codec.
#include "module.h"

const struct mod_export exports_opus = {
	"opus", "audio codec", module_noop, module_noop,
};
