// Delay probes: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int probe_init(void)
{
	return 0;
}

void probe_close(void)
{
}
