// The mix-minus filter of local conferences.
#include "module.h"

const struct mod_export exports_mixminus = {
	"mixminus", "filter", module_noop, module_noop,
};
