// The round trip to a peer that sends our own packets back.
#include "rtpecho.h"

void rtpecho_sent(struct rtpecho *e, uint32_t ts, uint64_t now)
{
	std::lock_guard<std::mutex> lk(e->lock);
	e->sent[e->next].ts = ts;
	e->sent[e->next].ms = now ? now : 1;
	e->next = (e->next + 1) % RTPECHO_KEPT;
}

void rtpecho_back(struct rtpecho *e, uint32_t ts, uint64_t now)
{
	std::lock_guard<std::mutex> lk(e->lock);
	for (auto &s : e->sent) {
		if (!s.ms || s.ts != ts || now < s.ms)
			continue;
		const uint32_t rtt = (uint32_t)(now - s.ms);
		s.ms = 0;                 /* a duplicate tells nothing more */
		/* As TCP smooths its round trip: an eighth of each sample. */
		if (e->known)
			e->srtt8 = e->srtt8 - e->srtt8 / 8 + rtt;
		else
			e->srtt8 = rtt * 8;
		e->known = true;
		return;
	}
}

bool rtpecho_rtt(struct rtpecho *e, uint32_t *ms)
{
	std::lock_guard<std::mutex> lk(e->lock);
	if (e->known)
		*ms = (e->srtt8 + 4) / 8;
	return e->known;
}
