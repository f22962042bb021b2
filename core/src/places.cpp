// Places: until the module is built no number has a place.
#include "corefeatures.h"

int places_init(void)
{
	return 0;
}

void places_close(void)
{
}

int places_find(const char *peer, struct odict **place)
{
	return ENOENT;
}
