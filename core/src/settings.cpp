// Placeholder settings.
#include "settings.h"

int settings_init(void)
{
	return 0;
}

void settings_close(void)
{
}

const struct odict_entry *settings_value(const char *key)
{
	return nullptr;
}

int settings_set_str(const char *key, const char *text)
{
	return ENOSYS;
}
