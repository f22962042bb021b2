// The spam list: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int spam_init(void)
{
	return 0;
}

void spam_close(void)
{
}
