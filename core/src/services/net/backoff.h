// Retry delays that double up to a cap: 0 (no error yet), then first, then
// twice the last delay, never more than cap.
#pragma once

#include <cstdint>

static inline uint32_t backoff_next(uint32_t current, uint32_t first,
				    uint32_t cap)
{
	if (!current)
		return first < cap ? first : cap;
	return current >= cap / 2 ? cap : current * 2;
}
