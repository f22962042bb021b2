// Audio-device watching: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int devwatch_init(void)
{
	return 0;
}

void devwatch_close(void)
{
}
