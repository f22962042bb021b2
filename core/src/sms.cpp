// The SMS client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int sms_init(void)
{
	return 0;
}

void sms_close(void)
{
}

void sms_shutdown(sms_shutdown_h *done)
{
	if (done)
		done();
}
