// SDES-SRTP media encryption.
#include "module.h"

const struct mod_export exports_srtp = {
	"srtp", "menc", module_noop, module_noop,
};
