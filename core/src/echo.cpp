// The echo unit: a placeholder until echo cancelling, noise suppression and
// gain control are built; audio passes through untouched.
#include "corefeatures.h"

int echo_init(bool echo_cancel, bool noise_suppression, bool auto_gain)
{
	return 0;
}

void echo_close(void)
{
}

void echo_tune(int noise_level, bool auto_gain)
{
}
