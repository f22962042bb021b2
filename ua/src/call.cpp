// SIP calls. None exist until calls are built.
#include "call.h"

struct ua *call_get_ua(const struct call *call)
{
	return nullptr;
}
