// Line failover: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int failover_init(void)
{
	return 0;
}

void failover_close(void)
{
}

bool failover_active(void)
{
	return false;
}

void failover_sip(bool tx, const struct pl *msg)
{
}
