// The contacts client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int contacts_init(void)
{
	return 0;
}

void contacts_close(void)
{
}

bool contacts_has_number(const char *number, bool *favourite)
{
	if (favourite)
		*favourite = false;
	return false;
}
