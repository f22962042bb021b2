// Support reports: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int report_init(void)
{
	return 0;
}

void report_close(void)
{
}
