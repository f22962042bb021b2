// The CPU of one 48 kHz Opus call with the echo unit on, per 20 ms: the
// captured frame through the echo unit and the encoder (the core's Opus
// settings: voice, 48 kbit/s, in-band FEC, 10 % expected loss, complexity
// 10), and the received packet through the decoder and the echo unit's
// play side. Budget: under 10 % of one core (2 ms per 20 ms), so that
// eight calls fit on one core.
#include "../../ua/modules/opus/opus.h"
#include "echo.h"

#include "audio.h"
#include "conf.h"
#include "core.h"
#include "log.h"
#include "module.h"
#include "svua.h"
#include "../../tests/core/src/test_signal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t RATE = 48000;
constexpr size_t FRAME = RATE / 50;

int start_opus(void)
{
	struct core_conf cc;
	core_conf_defaults(&cc);
	char *text = nullptr;
	int err = re_sdprintf(&text, "%H", core_conf_print, &cc);
	if (!err)
		err = conf_configure_buf((const uint8_t *)text, strlen(text));
	mem_deref(text);
	return err ? err : exports_opus.init();
}

void BM_OpusCallWithEcho(benchmark::State &state)
{
	const bool dred = state.range(0) != 0;
	log_enable_stdout(false);
	if (start_opus()) {
		state.SkipWithError("no opus");
		return;
	}
	opus_dred_duration = dred ? 10 : 0;
	const struct aucodec *ac = aucodec_find(svua_aucodecl(), "opus", 0, 0);
	const struct echo_switches sw = {true, true, true};
	echo_init(&sw);
	void *enc = nullptr, *dec = nullptr, *echo = nullptr;
	if (!ac || opus_encode_update(&enc, ac, nullptr, ac->fmtp) ||
	    opus_decode_update(&dec, ac, nullptr) ||
	    echo_table()->alloc(&echo, nullptr) || !echo) {
		state.SkipWithError("no call");
		return;
	}

	const std::vector<int16_t> far = test_signal::speech(RATE, 4.0, 11);
	const std::vector<int16_t> near = test_signal::speech(RATE, 4.0, 5);
	std::vector<int16_t> mic(FRAME), play(FRAME);
	uint8_t pkt[1500];
	size_t off = 0;
	for (auto _ : state) {
		/* Send: two 10 ms blocks through the echo unit, then encode. */
		std::copy_n(near.begin() + (long)off, FRAME, mic.begin());
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, mic.data(), FRAME, RATE, 1);
		echo_table()->capture(echo, &af);
		size_t len = sizeof(pkt);
		opus_encode_frm(enc, nullptr, pkt, &len, SAMPFMT_S16LE,
				mic.data(), FRAME);

		/* Receive: the peer's packet (here the same speech) decoded
		 * and played through the echo unit. */
		size_t n = FRAME;
		opus_decode_frm(dec, SAMPFMT_S16LE, play.data(), &n, false, pkt,
				len);
		auframe_init(&af, SAMPFMT_S16LE, play.data(), n, RATE, 1);
		echo_table()->play(echo, &af);
		benchmark::DoNotOptimize(play.data());
		off = (off + FRAME) % (far.size() - FRAME + 1);
	}
	state.SetLabel(dred ? "send+receive per 20 ms, DRED 100 ms"
			    : "send+receive per 20 ms");
	/* Share of one core: time per call and 20 ms, in percent. */
	state.counters["core_pct"] = benchmark::Counter(
		(double)state.iterations() / 5000.0,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	mem_deref(echo);
	mem_deref(dec);
	mem_deref(enc);
	echo_close();
	exports_opus.close();
	conf_close();
}
BENCHMARK(BM_OpusCallWithEcho)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
