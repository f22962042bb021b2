// The STUN media-NAT method (registered; no line uses it).
#include "module.h"

const struct mod_export exports_stun = {
	"stun", "mnat", module_noop, module_noop,
};
