// The binding of the adaptive receive engine: a placeholder until the
// engine is built; calls keep the fixed jitter buffer.
#include "corefeatures.h"

int rxengine_init(int32_t min_ms, int32_t max_ms, int32_t start_ms,
		  int32_t complexity)
{
	return ENOSYS;
}

void rxengine_close(void)
{
}
