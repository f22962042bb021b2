// Mobile redirects: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int cell_init(void)
{
	return 0;
}

void cell_close(void)
{
}
