// Call memos: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

int memo_init(void)
{
	return 0;
}

void memo_close(void)
{
}
