// Caller display: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int display_init(void)
{
	return 0;
}

void display_close(void)
{
}
