// The spam list: until the module is built no number is listed.
#include "corefeatures.h"

int spam_init(void)
{
	return 0;
}

void spam_close(void)
{
}

const char *spam_of(const char *peer)
{
	return nullptr;
}
