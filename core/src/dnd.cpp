// Do-not-disturb: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int dnd_init(void)
{
	return 0;
}

void dnd_close(void)
{
}

void dnd_settings_changed(void)
{
}
