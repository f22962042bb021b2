// Audio helpers for tests: WAV files through librem, tone measurement with
// a Goertzel filter, and sine generation.
#pragma once

#include "remau.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

/* Writes 16-bit samples (or G.711 bytes for fmt PCMA/PCMU) to a WAV file. */
inline int wav_write(const std::string &path, enum aufmt fmt, uint32_t srate,
		     uint8_t ch, const void *data, size_t bytes)
{
	struct aufile *af = nullptr;
	struct aufile_prm prm = {srate, ch, fmt};
	int err = aufile_open(&af, &prm, path.c_str(), AUFILE_WRITE);
	if (!err && bytes)
		err = aufile_write(af, (const uint8_t *)data, bytes);
	mem_deref(af);
	return err;
}

/* Reads a 16-bit WAV file; empty on failure. */
inline std::vector<int16_t> wav_read(const std::string &path,
				     uint32_t *srate = nullptr,
				     uint8_t *ch = nullptr)
{
	std::vector<int16_t> out;
	struct aufile *af = nullptr;
	struct aufile_prm prm;
	if (aufile_open(&af, &prm, path.c_str(), AUFILE_READ))
		return out;
	if (srate)
		*srate = prm.srate;
	if (ch)
		*ch = prm.channels;
	for (;;) {
		int16_t buf[1024];
		size_t n = sizeof(buf);
		if (aufile_read(af, (uint8_t *)buf, &n) || !n)
			break;
		out.insert(out.end(), buf, buf + n / 2);
	}
	mem_deref(af);
	return out;
}

inline std::vector<int16_t> sine(double freq, uint32_t srate, size_t n,
				 double amplitude)
{
	std::vector<int16_t> s(n);
	for (size_t i = 0; i < n; i++)
		s[i] = (int16_t)(amplitude *
				 std::sin(2 * M_PI * freq * (double)i / srate));
	return s;
}

/* The amplitude of the tone at freq in the samples (Goertzel; librem's
 * result is N^2 A^2 / 2). */
inline double tone_amplitude(const int16_t *s, size_t n, double freq,
			     uint32_t srate)
{
	struct goertzel g;
	goertzel_init(&g, freq, srate);
	for (size_t i = 0; i < n; i++)
		goertzel_update(&g, s[i]);
	return std::sqrt(2.0 * goertzel_result(&g)) / (double)n;
}

/* The tone's amplitude as most of the signal carries it: the median over
 * 50 ms blocks. Audio that ran in real time on a loaded machine may have
 * a short gap; a wrong level or frequency still moves the median. */
inline double steady_tone_amplitude(const int16_t *s, size_t n, double freq,
				    uint32_t srate)
{
	const size_t block = srate / 20;
	std::vector<double> amps;
	for (size_t i = 0; block && i + block <= n; i += block)
		amps.push_back(tone_amplitude(s + i, block, freq, srate));
	if (amps.empty())
		return 0;
	std::nth_element(amps.begin(), amps.begin() + amps.size() / 2,
			 amps.end());
	return amps[amps.size() / 2];
}
