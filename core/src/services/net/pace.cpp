// Pacing of periodic requests: floor, back-off, Retry-After, one report.
#include "services/net/pace.h"

#include "services/clock.h"
#include "services/net/backoff.h"

#include <cctype>
#include <curl/curl.h>

namespace {

// Works out how long a periodic request waits after a failure. net_pace_failed advances the
// back-off kept in net_pace, compares it with the reply's Retry-After and returns the longer of
// the two, raised to the floor. net_pace_ok clears that state, so the next failure starts over and
// is reported again.
uint32_t bounded(uint64_t s)
{
	return s > NET_RETRY_AFTER_MAX_S ? (uint32_t)NET_RETRY_AFTER_MAX_S
					  : (uint32_t)s;
}

/* Delta-seconds: digits alone, blanks around them allowed. */
bool delta_seconds(const char *v, uint64_t *out)
{
	while (*v == ' ' || *v == '\t')
		v++;
	if (!isdigit((unsigned char)*v))
		return false;
	uint64_t s = 0;
	// Stops growing once past UINT32_MAX, so a long row of digits can't overflow; bounded then
	// cuts it down.
	for (; isdigit((unsigned char)*v); v++)
		s = s > UINT32_MAX ? s : s * 10 + (uint64_t)(*v - '0');
	while (*v == ' ' || *v == '\t')
		v++;
	if (*v)
		return false;
	*out = s;
	return true;
}

} // namespace

uint64_t net_pace_floor_ms(uint64_t ms)
{
	return ms < NET_PACE_FLOOR_MS ? (uint64_t)NET_PACE_FLOOR_MS : ms;
}

uint32_t net_retry_after_s(const struct net_reply *reply, int64_t now_s)
{
	const char *v = reply ? net_reply_header(reply, "Retry-After")
			      : nullptr;
	if (!v)
		return 0;
	uint64_t s = 0;
	if (delta_seconds(v, &s))
		return bounded(s);
	const time_t at = curl_getdate(v, nullptr);
	// curl_getdate gives -1 for an unreadable date, which ends as 0 here.
	return at > 0 && at > now_s ? bounded((uint64_t)(at - now_s)) : 0;
}

uint64_t net_pace_failed(struct net_pace *p, uint32_t first_s,
			 uint32_t cap_s, const struct net_reply *reply,
			 bool *report)
{
	p->backoff_s = backoff_next(p->backoff_s, first_s, cap_s);
	*report = !p->reported;
	p->reported = true;
	const uint32_t asked = net_retry_after_s(reply, svc_now_s());
	const uint32_t s = asked > p->backoff_s ? asked : p->backoff_s;
	return net_pace_floor_ms((uint64_t)s * 1000);
}

void net_pace_ok(struct net_pace *p)
{
	*p = net_pace{};
}
