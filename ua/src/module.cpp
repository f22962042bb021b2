// Placeholder module loader.
#include "module.h"

void module_app_unload(void)
{
}
