// The server call log: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int calllog_init(void)
{
	return 0;
}

void calllog_close(void)
{
}

void calllog_call_state(const struct odict *ev)
{
}
