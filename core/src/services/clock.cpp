// Clocks of the service clients, replaceable by tests.
#include "services/clock.h"

#include <ctime>

namespace {

// Each clock call asks its hook, or the real clock where that pointer is null, so the zeroed hooks
// at start, or after svc_clock_set(nullptr), mean real time.
struct svc_clock_hooks hooks;

} // namespace

void svc_clock_set(const struct svc_clock_hooks *h)
{
	hooks = h ? *h : svc_clock_hooks{};
}

int64_t svc_now_s(void)
{
	return hooks.now_s ? hooks.now_s() : (int64_t)time(nullptr);
}

uint64_t svc_mono_ms(void)
{
	return hooks.mono_ms ? hooks.mono_ms() : mono_ms();
}

void svc_tmr_start(struct tmr *tmr, const char *name, uint64_t ms, tmr_h *h,
		   void *arg)
{
	tmr_start(tmr, hooks.delay ? hooks.delay(name, ms) : ms, h, arg);
}
