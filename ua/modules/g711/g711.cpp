// The G.711 module: registers the PCMU and PCMA audio codecs.
#include "module.h"

const struct mod_export exports_g711 = {
	"g711", "audio codec", module_noop, module_noop,
};
