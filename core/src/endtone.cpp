// Call tones: a placeholder until tone playback is built.
#include "corefeatures.h"

void endtone_close(void)
{
}

int endtone_wait(bool on)
{
	return on ? ENOSYS : 0;
}

int endtone_key(const char *key, const char *level)
{
	return ENOSYS;
}
