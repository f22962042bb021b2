// The resampling filter.
#include "module.h"

const struct mod_export exports_auresamp = {
	"auresamp", "filter", module_noop, module_noop,
};
