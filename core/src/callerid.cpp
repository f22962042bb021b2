// Caller-ID choice: until the module is built a call shows the line's
// main number; a call that asks for another caller ID is refused rather
// than placed showing the wrong one.
#include "corefeatures.h"

int callerid_init(void)
{
	return 0;
}

void callerid_close(void)
{
}

int callerid_dial(struct ua *ua, const char *to, const char *caller_id,
		  struct call **callp, const char **error)
{
	if (str_isset(caller_id)) {
		if (error)
			*error = "not_supported";
		return ENOTSUP;
	}
	return call_dial(ua, to, callp, error);
}
