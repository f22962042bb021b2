// The core's accounts: a placeholder until lines are built.
#include "corefeatures.h"

void accounts_close(void)
{
}
