// The audio-setup tests: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int audiosetup_init(void)
{
	return 0;
}

void audiosetup_close(void)
{
}
