// The chat client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int chat_init(void)
{
	return 0;
}

void chat_close(void)
{
}
