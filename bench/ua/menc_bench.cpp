// SRTP cost per 20 ms audio packet (12-byte header and 160 bytes of G.711)
// for each suite of the media-encryption modules: protecting a packet as
// the send hooks do, and unprotecting one as the receive hooks do.
#include "menc_srtp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

enum {
	HDR = 12,
	PAYLOAD = 160,
	BATCH = 4096,
};

const char *const suite_names[] = {
	"AES_CM_128_HMAC_SHA1_32", "AES_CM_128_HMAC_SHA1_80",
	"AEAD_AES_128_GCM", "AEAD_AES_256_GCM",
};

const struct menc_suite *suite_arg(benchmark::State &state)
{
	const char *name = suite_names[state.range(0)];
	const struct pl pl = {name, strlen(name)};
	state.SetLabel(name);
	return menc_suite_find(&pl);
}

struct menc_srtp *context(const struct menc_suite *s)
{
	uint8_t key[MENC_KEY_MAX];
	for (size_t i = 0; i < sizeof(key); i++)
		key[i] = (uint8_t)(i * 13 + 7);
	struct menc_srtp *ctx = nullptr;
	(void)menc_srtp_alloc(&ctx, s->suite, key, s->keylen);
	return ctx;
}

/* A plain RTP packet with that sequence number, at the buffer's start. */
void packet(struct mbuf *mb, uint16_t seq)
{
	mbuf_rewind(mb);
	static const uint8_t hdr[HDR] = {0x80, 0x00, 0, 0, 0, 0, 0, 0,
					 0x12, 0x34, 0x56, 0x78};
	(void)mbuf_write_mem(mb, hdr, sizeof(hdr));
	mb->buf[2] = (uint8_t)(seq >> 8);
	mb->buf[3] = (uint8_t)seq;
	(void)mbuf_fill(mb, 0xd5, PAYLOAD);
	mb->pos = 0;
}

void BM_Protect(benchmark::State &state)
{
	const struct menc_suite *s = suite_arg(state);
	struct menc_srtp *tx = context(s);
	struct mbuf *mb = mbuf_alloc(256);
	uint16_t seq = 0;

	for (auto _ : state) {
		packet(mb, seq++);
		if (menc_srtp_encrypt(tx, mb, false)) {
			state.SkipWithError("encrypt failed");
			break;
		}
		benchmark::DoNotOptimize(mb->buf);
	}
	mem_deref(mb);
	mem_deref(tx);
}

void BM_Unprotect(benchmark::State &state)
{
	const struct menc_suite *s = suite_arg(state);
	struct menc_srtp *tx = context(s);
	struct menc_srtp *rx = context(s);
	struct mbuf *mb = mbuf_alloc(256);

	/* Every packet may be unprotected once: a batch of distinct ones,
	 * and a fresh receiving context for each pass over it. */
	std::vector<std::vector<uint8_t>> batch;
	for (uint16_t seq = 0; seq < BATCH; seq++) {
		packet(mb, seq);
		(void)menc_srtp_encrypt(tx, mb, false);
		batch.emplace_back(mb->buf, mb->buf + mb->end);
	}

	size_t i = 0;
	for (auto _ : state) {
		if (i == batch.size()) {
			state.PauseTiming();
			mem_deref(rx);
			rx = context(s);
			i = 0;
			state.ResumeTiming();
		}
		const std::vector<uint8_t> &p = batch[i++];
		mbuf_rewind(mb);
		(void)mbuf_write_mem(mb, p.data(), p.size());
		mb->pos = 0;
		if (menc_srtp_decrypt(rx, mb, false)) {
			state.SkipWithError("decrypt failed");
			break;
		}
		benchmark::DoNotOptimize(mb->buf);
	}
	mem_deref(mb);
	mem_deref(rx);
	mem_deref(tx);
}

} // namespace

BENCHMARK(BM_Protect)->DenseRange(0, 3);
BENCHMARK(BM_Unprotect)->DenseRange(0, 3);

BENCHMARK_MAIN();
