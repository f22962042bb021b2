// Network and call-quality diagnostics: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int diag_init(void)
{
	return 0;
}

void diag_close(void)
{
}
