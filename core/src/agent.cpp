// Call-centre agent status: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int agent_init(void)
{
	return 0;
}

void agent_close(void)
{
}
