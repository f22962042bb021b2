// Network traces for the receive engine: a speech-like signal encoded with
// a real codec into 20 ms packets, sent over a simulated network (loss,
// bursts, jitter, reordering, duplicates, clock drift), and replayed into
// an engine that is pulled every 10 ms on a clock the trace sets.
#pragma once

#include "remau.h"
#include "svneteq.h"
#include "test_signal.h"

#include <opus.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace nq_trace {

enum class Codec { opus, opus_fec, pcmu };

struct Spec {
	const char *name;
	Codec codec;
	double loss;          /* random loss share */
	int burst_at;         /* first packet of a lost burst, -1 none */
	int burst_len;        /* packets */
	double jitter_ms;     /* uniform extra delay 0..jitter_ms */
	double reorder;       /* share of packets that swap with the next */
	double dup;           /* share of packets that arrive twice */
	double drift;         /* sender clock off by this factor */
	int32_t min_ms, max_ms;
	double seconds;
};

struct Packet {
	uint16_t seq;
	uint32_t ts;
	std::vector<uint8_t> payload;
	bool lbrr;
};

struct Arrival {
	uint64_t at_ms;
	size_t idx;         /* into the packet list */
};

struct Trace {
	uint32_t rate;
	uint8_t pt;
	const char *codec_name;
	uint32_t frame;                 /* samples per packet */
	std::vector<Packet> packets;
	std::vector<Arrival> arrivals;  /* sorted by time */
	std::set<size_t> lost;
	size_t duplicates = 0;
};

inline std::vector<Packet> encode(Codec codec, double seconds)
{
	std::vector<Packet> out;
	if (codec == Codec::pcmu) {
		const std::vector<int16_t> pcm = test_signal::speech(8000,
								     seconds);
		for (size_t off = 0, k = 0; off + 160 <= pcm.size();
		     off += 160, k++) {
			Packet p{(uint16_t)(1000 + k), (uint32_t)(5000 + off),
				 {}, false};
			for (size_t i = 0; i < 160; i++)
				p.payload.push_back(g711_pcm2ulaw(pcm[off + i]));
			out.push_back(std::move(p));
		}
		return out;
	}

	const std::vector<int16_t> pcm = test_signal::speech(48000, seconds);
	int err = 0;
	OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP,
					       &err);
	opus_encoder_ctl(enc, OPUS_SET_BITRATE(24000));
	opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(5));
	if (codec == Codec::opus_fec) {
		opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(1));
		opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(10));
	}
	uint8_t buf[1500];
	for (size_t off = 0, k = 0; off + 960 <= pcm.size(); off += 960, k++) {
		const int n = opus_encode(enc, pcm.data() + off, 960, buf,
					  sizeof(buf));
		Packet p{(uint16_t)(65000 + k), (uint32_t)(0xfffff000u + off),
			 std::vector<uint8_t>(buf, buf + std::max(n, 0)),
			 false};
		p.lbrr = n >= 3 && opus_packet_has_lbrr(buf, n) > 0;
		out.push_back(std::move(p));
	}
	opus_encoder_destroy(enc);
	return out;
}

/* Sequence numbers and timestamps start near their wrap, so every trace
 * crosses it. The last two seconds are clean so that the replay ends with
 * a full buffer. */
inline Trace make(const Spec &s, uint32_t seed = 17)
{
	Trace t;
	const bool opus = s.codec != Codec::pcmu;
	t.rate = opus ? 48000 : 8000;
	t.pt = opus ? 111 : 0;
	t.codec_name = opus ? "opus" : "PCMU";
	t.frame = t.rate / 50;
	t.packets = encode(s.codec, s.seconds);

	test_signal::Rng rng(seed);
	const size_t n = t.packets.size();
	const size_t clean_tail = 100;
	std::vector<double> at(n);
	for (size_t k = 0; k < n; k++) {
		const double send = (double)k * 20.0 * (1.0 + s.drift);
		const double jit = s.jitter_ms * (rng.next() + 1.0) / 2.0;
		at[k] = 40.0 + send + jit;
	}
	for (size_t k = 0; k + 1 + clean_tail < n; k++) {
		const bool in_burst = s.burst_at >= 0 &&
			(int)k >= s.burst_at &&
			(int)k < s.burst_at + s.burst_len;
		if (in_burst || (rng.next() + 1.0) / 2.0 < s.loss)
			t.lost.insert(k);
	}
	for (size_t k = 1; k + 1 + clean_tail < n; k++) {
		if ((rng.next() + 1.0) / 2.0 < s.reorder &&
		    !t.lost.count(k) && !t.lost.count(k + 1)) {
			at[k] = at[k + 1] + 1.0;
			k++;
		}
	}

	for (size_t k = 0; k < n; k++) {
		if (t.lost.count(k))
			continue;
		t.arrivals.push_back({(uint64_t)at[k], k});
		if (k + 1 + clean_tail < n && (rng.next() + 1.0) / 2.0 < s.dup) {
			t.arrivals.push_back({(uint64_t)at[k] + 7, k});
			++t.duplicates;
		}
	}
	std::stable_sort(t.arrivals.begin(), t.arrivals.end(),
			 [](const Arrival &a, const Arrival &b) {
				 return a.at_ms < b.at_ms;
			 });
	return t;
}

/* What the engine must report for a trace: every lost packet is
 * concealed unless the next packet brought its FEC copy. */
struct Expected {
	uint64_t concealed_samples = 0;
	uint64_t concealment_events = 0;
	int32_t interruptions = 0;
	int32_t interruption_ms = 0;
	uint64_t fec_recovered = 0;
	uint64_t fec_packets = 0;
};

inline Expected expect(const Trace &t)
{
	Expected e;
	size_t run = 0;
	auto close_run = [&]() {
		if (!run)
			return;
		++e.concealment_events;
		const int32_t ms = (int32_t)(run * 20);
		if (ms >= 150) {
			++e.interruptions;
			e.interruption_ms += ms;
		}
		run = 0;
	};
	for (size_t k = 0; k < t.packets.size(); k++) {
		if (!t.lost.count(k)) {
			e.fec_packets += t.packets[k].lbrr;
			close_run();
			continue;
		}
		const bool next_ok = k + 1 < t.packets.size() &&
			!t.lost.count(k + 1) && t.packets[k + 1].lbrr;
		if (next_ok) {
			++e.fec_recovered;
			close_run();
			continue;
		}
		e.concealed_samples += t.frame;
		++run;
	}
	close_run();
	return e;
}

struct Fake {
	uint64_t ms = 0;
	static uint64_t now(void *arg) { return ((Fake *)arg)->ms; }
};

/* What a replay saw along the way. */
struct Replay {
	struct svneteq_stat st = {};
	std::vector<int32_t> delays;    /* svneteq_delay_ms every 100 ms */
	std::vector<int32_t> targets;   /* jb_target_ms every 100 ms */
	std::vector<int16_t> audio;
	double fec_samples = 0;         /* summed over the stats windows */
	uint64_t accel_warm = 0;        /* time stretching after warm-up */
	uint64_t decel_warm = 0;
	uint64_t gets = 0;
	bool ok = true;
};

/* Replays a trace into a fresh engine until the last packet arrived. */
constexpr uint64_t WARMUP_MS = 2000;

inline Replay replay(const Trace &t, const struct svneteq_config &cfg,
		     uint64_t warmup_ms = WARMUP_MS)
{
	Replay r;
	Fake clock;
	struct svneteq *nq = nullptr;
	if (svneteq_alloc(&nq, &cfg) ||
	    svneteq_register(nq, t.pt, t.codec_name, t.rate, 1)) {
		r.ok = false;
		return r;
	}
	svneteq_set_clock(nq, Fake::now, &clock);

	size_t next = 0;
	const uint64_t end = t.arrivals.back().at_ms;
	int16_t buf[1920];
	for (uint64_t now = 0; now <= end; now += 10) {
		for (; next < t.arrivals.size() &&
		       t.arrivals[next].at_ms <= now; next++) {
			const Arrival &a = t.arrivals[next];
			const Packet &p = t.packets[a.idx];
			clock.ms = a.at_ms;
			if (svneteq_insert(nq, t.pt, p.seq, p.ts, 0x1234, false,
					   p.payload.data(), p.payload.size()))
				r.ok = false;
		}
		clock.ms = now;
		size_t n = 1920;
		uint32_t srate = 0;
		uint8_t ch = 0;
		if (svneteq_get(nq, buf, &n, &srate, &ch) || ch != 1)
			r.ok = false;
		r.audio.insert(r.audio.end(), buf, buf + n);
		++r.gets;
		if (now % 100 == 0) {
			const uint64_t before = r.st.samples_received;
			svneteq_stats(nq, &r.st);
			r.fec_samples += r.st.fec_pct / 100.0 *
				(double)(r.st.samples_received - before);
			if (now == warmup_ms) {
				r.accel_warm = r.st.accel_removed;
				r.decel_warm = r.st.decel_inserted;
			}
			if (now >= warmup_ms) {
				r.delays.push_back(svneteq_delay_ms(nq));
				r.targets.push_back(r.st.jb_target_ms);
			}
		}
	}
	const uint64_t before = r.st.samples_received;
	svneteq_stats(nq, &r.st);
	r.fec_samples += r.st.fec_pct / 100.0 *
		(double)(r.st.samples_received - before);
	r.accel_warm = r.st.accel_removed - r.accel_warm;
	r.decel_warm = r.st.decel_inserted - r.decel_warm;
	svneteq_free(nq);
	return r;
}

} // namespace nq_trace
