// Line keys: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int keys_init(void)
{
	return 0;
}

void keys_close(void)
{
}

void keys_changed(void)
{
}
