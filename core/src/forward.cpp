// Call forwarding: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int forward_init(void)
{
	return 0;
}

void forward_close(void)
{
}
