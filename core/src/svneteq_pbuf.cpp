// The receive engine's packet buffer: at most 200 frames ordered by RTP
// timestamp (in wrap-around order), one per timestamp, where a packet's
// own frame takes the place of an FEC copy of it.
#include "svneteq_int.h"

#include <cstring>

namespace {

bool ts_before(uint32_t a, uint32_t b)
{
	return (int32_t)(a - b) < 0;
}

} // namespace

enum nq_put nq_pbuf_put(struct nq_pbuf *pb, const struct nq_pkt *pkt)
{
	/* Packets mostly arrive in order: search from the back. */
	size_t i = pb->n;
	while (i > 0 && ts_before(pkt->ts, pb->pktv[i - 1].ts))
		--i;

	if (i > 0 && pb->pktv[i - 1].ts == pkt->ts) {
		struct nq_pkt *old = &pb->pktv[i - 1];
		if (!old->fec || pkt->fec)
			return NQ_PUT_DUPLICATE;
		mem_deref(old->data);
		*old = *pkt;
		mem_ref(old->data);
		return NQ_PUT_REPLACED;
	}

	if (pb->n == NQ_PBUF_MAX)
		return NQ_PUT_FULL;

	memmove(&pb->pktv[i + 1], &pb->pktv[i],
		(pb->n - i) * sizeof(pb->pktv[0]));
	pb->pktv[i] = *pkt;
	mem_ref(pb->pktv[i].data);
	++pb->n;
	return NQ_PUT_ADDED;
}

const struct nq_pkt *nq_pbuf_peek(const struct nq_pbuf *pb)
{
	return pb->n ? &pb->pktv[0] : nullptr;
}

void nq_pbuf_pop(struct nq_pbuf *pb, struct nq_pkt *pkt)
{
	*pkt = pb->pktv[0];
	--pb->n;
	memmove(&pb->pktv[0], &pb->pktv[1], pb->n * sizeof(pb->pktv[0]));
}

size_t nq_pbuf_drop_before(struct nq_pbuf *pb, uint32_t ts)
{
	size_t k = 0, prim = 0;
	while (k < pb->n && ts_before(pb->pktv[k].ts, ts)) {
		prim += !pb->pktv[k].fec;
		mem_deref(pb->pktv[k].data);
		++k;
	}
	pb->n -= k;
	memmove(&pb->pktv[0], &pb->pktv[k], pb->n * sizeof(pb->pktv[0]));
	return prim;
}

size_t nq_pbuf_primaries(const struct nq_pbuf *pb)
{
	size_t prim = 0;
	for (size_t i = 0; i < pb->n; i++)
		prim += !pb->pktv[i].fec;
	return prim;
}

void nq_pbuf_flush(struct nq_pbuf *pb)
{
	for (size_t i = 0; i < pb->n; i++)
		mem_deref(pb->pktv[i].data);
	pb->n = 0;
}

uint32_t nq_pbuf_span(const struct nq_pbuf *pb, uint32_t ts)
{
	if (!pb->n)
		return 0;
	const struct nq_pkt *last = &pb->pktv[pb->n - 1];
	const int32_t span = (int32_t)(last->ts + last->dur - ts);
	return span > 0 ? (uint32_t)span : 0;
}
