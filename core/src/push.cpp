// Push registration: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int push_init(void)
{
	return 0;
}

void push_close(void)
{
}
