// The notices client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int notices_init(void)
{
	return 0;
}

void notices_close(void)
{
}
