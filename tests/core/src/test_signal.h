// Deterministic test audio: a speech-like signal (a glottal pulse train of
// varying pitch through three moving formant resonators, in syllables with
// pauses, with unvoiced stretches), white noise, and level measurement.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test_signal {

/* A small linear congruential generator: the same noise on every run. */
class Rng {
public:
	explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
	/* Uniform in [-1, 1). */
	double next()
	{
		s_ = s_ * 1664525u + 1013904223u;
		return (double)(int32_t)s_ / 2147483648.0;
	}
	uint32_t raw()
	{
		s_ = s_ * 1664525u + 1013904223u;
		return s_;
	}

private:
	uint32_t s_;
};

/* Two-pole resonator at frequency f with bandwidth bw (Hz). */
struct Resonator {
	double y1 = 0, y2 = 0;
	double run(double x, double f, double bw, double rate)
	{
		const double r = std::exp(-M_PI * bw / rate);
		const double a1 = 2 * r * std::cos(2 * M_PI * f / rate);
		const double a2 = -r * r;
		const double y = (1 - r) * x + a1 * y1 + a2 * y2;
		y2 = y1;
		y1 = y;
		return y;
	}
};

/* Speech-like mono audio of the given length, scaled so that its active
 * parts peak near peak (linear, full scale 32767). */
inline std::vector<int16_t> speech(uint32_t rate, double seconds,
				   uint32_t seed = 7, double peak = 12000.0)
{
	const size_t n = (size_t)(rate * seconds);
	std::vector<double> x(n);
	Rng rng(seed);
	Resonator f1, f2, f3;
	double phase = 0.0;

	for (size_t i = 0; i < n; i++) {
		const double t = (double)i / rate;
		/* Syllables of 250 ms; every sixth one is a pause. */
		const double syl = std::fmod(t, 0.25) / 0.25;
		const int sidx = (int)(t / 0.25);
		const bool pause = sidx % 6 == 5;
		const double env = pause ? 0.0 : std::sin(M_PI * syl);
		const bool unvoiced = sidx % 4 == 2;

		const double f0 = 110.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t) +
				  15.0 * std::sin(2 * M_PI * 3.1 * t);
		phase += f0 / rate;
		double src;
		if (unvoiced) {
			src = 0.3 * rng.next();
		} else {
			src = phase >= 1.0 ? 1.0 : 0.0;
			src += 0.02 * rng.next();
		}
		if (phase >= 1.0)
			phase -= 1.0;

		const double v = (double)(sidx % 5);
		double y = f1.run(src, 500 + 80 * v, 90, rate) * 1.0 +
			   f2.run(src, 1400 + 150 * v, 120, rate) * 0.6 +
			   f3.run(src, 2500 + 100 * v, 160, rate) * 0.3;
		x[i] = y * env;
	}

	double mx = 1e-9;
	for (double v : x)
		mx = std::max(mx, std::fabs(v));
	std::vector<int16_t> out(n);
	for (size_t i = 0; i < n; i++)
		out[i] = (int16_t)std::lrint(x[i] / mx * peak);
	return out;
}

/* White noise with the given RMS (linear). */
inline std::vector<int16_t> noise(size_t n, double rms, uint32_t seed = 3)
{
	Rng rng(seed);
	std::vector<int16_t> out(n);
	const double scale = rms * std::sqrt(3.0);
	for (size_t i = 0; i < n; i++)
		out[i] = (int16_t)std::lrint(rng.next() * scale);
	return out;
}

/* Energy of v[from, to). */
inline double energy(const std::vector<int16_t> &v, size_t from, size_t to)
{
	double e = 0;
	for (size_t i = from; i < to && i < v.size(); i++)
		e += (double)v[i] * v[i];
	return e;
}

inline double db(double ratio)
{
	return 10.0 * std::log10(ratio);
}

} // namespace test_signal
