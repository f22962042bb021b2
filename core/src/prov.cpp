// The provisioning client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int prov_init(void)
{
	return 0;
}

void prov_close(void)
{
}

void prov_kick_registrations(void)
{
}

const char *prov_device_id(void)
{
	return "";
}

const char *prov_endpoint_id(void)
{
	return "";
}
