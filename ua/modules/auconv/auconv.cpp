// The sample-format conversion filter.
#include "module.h"

const struct mod_export exports_auconv = {
	"auconv", "filter", module_noop, module_noop,
};
