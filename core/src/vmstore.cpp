// The voicemail store: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int vmstore_init(void)
{
	return 0;
}

void vmstore_close(void)
{
}
