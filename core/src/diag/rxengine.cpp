// The binding of the adaptive receive engine: one engine per call, created
// for the call's negotiated codec with the delay range of the start
// options.
#include "rxengine.h"

#include "log.h"
#include "svneteq.h"

namespace {

// Adapts the audio path's receive-engine table to the svneteq functions. rxengine_init fills the
// shared configuration and installs the table; rx_alloc then builds an engine from that
// configuration, and its pointer comes back as the opaque state of the other hooks and of the
// statistics. The configuration therefore has to be set before the first rx_alloc.
struct svneteq_config rx_cfg;
bool installed;

int rx_alloc(void **statep, const struct aucodec *ac, uint8_t pt, void *arg)
{
	(void)arg;
	if (!statep || !ac || !ac->name)
		return EINVAL;

	struct svneteq *nq = nullptr;
	int err = svneteq_alloc(&nq, &rx_cfg);
	if (err)
		return err;

	// The codec's RTP clock rate and channel count take precedence, and zero falls back to the
	// audio values: a codec with srate 16000 and crate 8000 is registered at 8000.
	err = svneteq_register(nq, pt, ac->name,
			       ac->crate ? ac->crate : ac->srate,
			       ac->pch ? ac->pch : ac->ch);
	if (err) {
		_warning("rxengine: NetEQ has no decoder for %s\n", ac->name);
		// The engine is not yet stored in statep, so it must be freed here or it would leak.
		svneteq_free(nq);
		return err;
	}

	*statep = nq;
	return 0;
}

void rx_free(void *state)
{
	svneteq_free((struct svneteq *)state);
}

int rx_insert(void *state, const struct rtp_header *hdr,
	      const uint8_t *payload, size_t len)
{
	if (!hdr)
		return EINVAL;
	return svneteq_insert((struct svneteq *)state, hdr->pt, hdr->seq,
			      hdr->ts, hdr->ssrc, hdr->m, payload, len);
}

int rx_get(void *state, int16_t *sampv, size_t *sampc, uint32_t *srate,
	   uint8_t *ch)
{
	return svneteq_get((struct svneteq *)state, sampv, sampc, srate, ch);
}

void rx_flush(void *state)
{
	svneteq_flush((struct svneteq *)state);
}

int rx_delay(void *state)
{
	const int ms = svneteq_delay_ms((const struct svneteq *)state);
	// A negative result is reported as no delay, so -1 becomes 0 and callers cannot tell the two
	// apart.
	return ms < 0 ? 0 : ms;
}

const struct recv_engine table = {
	rx_alloc, rx_free, rx_insert, rx_get, rx_flush, rx_delay, nullptr,
};

} // namespace

int rxengine_init(int32_t min_ms, int32_t max_ms, int32_t start_ms,
		  int32_t complexity)
{
	rx_cfg = svneteq_config{min_ms, max_ms, start_ms, complexity, false};
	installed = true;
	audio_set_recv_engine(&table);
	return 0;
}

void rxengine_close(void)
{
	// The hook is cleared only if rxengine_init set it, so a close without an init leaves the
	// audio path alone.
	if (installed)
		audio_set_recv_engine(nullptr);
	installed = false;
}

const struct recv_engine *rxengine_table(void)
{
	return installed ? &table : nullptr;
}

int rxengine_state_stats(void *state, struct odict *od)
{
	struct svneteq_stat st;
	// The checks run left to right, so svneteq_stats is reached only with a state and a
	// dictionary, and st is read only after it succeeded.
	if (!state || !od || svneteq_stats((struct svneteq *)state, &st))
		return ENOENT;

	int err = 0;
	// Errors are OR-ed together, so the result only tells zero from non-zero: 12 and 22 would give
	// 30. Entries added before a failure stay in od.
	err |= odict_add_str(od, "jb", "neteq");
	err |= odict_add_int(od, "jb_delay_ms", st.jb_delay_ms);
	err |= odict_add_int(od, "jb_target_ms", st.jb_target_ms);
	err |= odict_add_dbl(od, "expand_pct", st.expand_pct);
	err |= odict_add_dbl(od, "accelerate_pct", st.accelerate_pct);
	err |= odict_add_dbl(od, "preemptive_pct", st.preemptive_pct);
	err |= odict_add_dbl(od, "fec_pct", st.fec_pct);
	err |= odict_add_int(od, "interruptions", st.interruptions);
	return err;
}

int rxengine_stats(const struct audio *a, struct odict *od)
{
	return rxengine_state_stats(a ? audio_recv_engine_state(a) : nullptr, od);
}
