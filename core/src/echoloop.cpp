// The echo-loop test audio driver: a placeholder until the audio devices
// are built; the start fails when it is asked for.
#include "corefeatures.h"

int echoloop_init(void)
{
	return ENOSYS;
}

void echoloop_close(void)
{
}
