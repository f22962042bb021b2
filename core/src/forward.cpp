// Call forwarding: until the module is built it places no calls of its
// own, so no call is a feature-code call.
#include "corefeatures.h"

int forward_init(void)
{
	return 0;
}

void forward_close(void)
{
}

bool forward_is_code_call(const struct call *call)
{
	return false;
}
