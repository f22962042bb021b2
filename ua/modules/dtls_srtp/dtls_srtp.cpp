// DTLS-SRTP media encryption.
#include "module.h"

const struct mod_export exports_dtls_srtp = {
	"dtls_srtp", "menc", module_noop, module_noop,
};
