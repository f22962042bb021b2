// Feedback: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int feedback_init(void)
{
	return 0;
}

void feedback_close(void)
{
}
