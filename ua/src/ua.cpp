// User agents. None exist until accounts are built.
#include "ua.h"

struct list *ua_calls(const struct ua *ua)
{
	return nullptr;
}
