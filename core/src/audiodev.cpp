// Audio devices: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int audiodev_init(void)
{
	return 0;
}

void audiodev_close(void)
{
}

bool audiodev_mic_headset(void)
{
	return false;
}
