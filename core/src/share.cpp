// Shared links: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int share_init(void)
{
	return 0;
}

void share_close(void)
{
}
