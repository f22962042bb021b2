// The local conference: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int conference_init(void)
{
	return 0;
}

void conference_close(void)
{
}
