// The call recorder: a placeholder that stays off until it is built.
#include "corefeatures.h"

int callrec_init(void)
{
	return 0;
}

void callrec_close(void)
{
}

bool callrec_active(void)
{
	return false;
}

void callrec_sip(bool tx, const char *msg, size_t len)
{
}

void callrec_settings(void)
{
}

void callrec_call_event(const struct call *call, const struct odict *ev)
{
}

void callrec_note(const struct call *call, const struct odict *ev)
{
}
