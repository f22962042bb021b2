// The sign-in client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int iam_init(void)
{
	return 0;
}

void iam_close(void)
{
}
