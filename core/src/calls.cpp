// Call helpers and call statistics: a placeholder until calls are built.
#include "corefeatures.h"

void cmd_close(void)
{
}

void calls_emit_stats(void)
{
}
