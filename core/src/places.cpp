// Places: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int places_init(void)
{
	return 0;
}

void places_close(void)
{
}
