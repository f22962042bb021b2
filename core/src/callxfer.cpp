// Call transfer: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int callxfer_init(void)
{
	return 0;
}

void callxfer_close(void)
{
}
