// Caller-ID choice: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int callerid_init(void)
{
	return 0;
}

void callerid_close(void)
{
}
