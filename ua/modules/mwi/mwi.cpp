// The message-waiting subscription of every line.
#include "module.h"

const struct mod_export exports_mwi = {
	"mwi", "application", module_noop, module_noop,
};
