// The voicemail indicator: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int voicemail_init(void)
{
	return 0;
}

void voicemail_close(void)
{
}
