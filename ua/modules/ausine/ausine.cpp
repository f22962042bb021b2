// The sine-tone audio source.
#include "module.h"

const struct mod_export exports_ausine = {
	"ausine", "ausrc", module_noop, module_noop,
};
