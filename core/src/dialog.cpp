// Busy-lamp subscriptions: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int dialog_init(void)
{
	return 0;
}

void dialog_close(void)
{
}
