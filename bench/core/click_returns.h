// The mouth-to-ear benchmark's clicks and how their returns are found in
// what the sink's monitor heard. A click is 40 ms of a 1 kHz tone every
// 1.5 s. The monitor hears it sample for sample (the sink mixes it with
// the core's near silence), so a click is told by its first millisecond
// after a quiet one, and it is timed only when it was heard whole: a
// stream that ran short under load cuts or shifts it. Its return, through
// the codec and the sound server twice, comes at least a packet later;
// it is the first sample after the click that reaches RETURN_LOUD. So a
// return is found whatever its delay, one that starts right as the click
// ends too, and however much the core's gain stages shaped it, down to a
// sixth of the click.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace click {

constexpr uint32_t RATE = 48000;
constexpr size_t EVERY = RATE * 3 / 2;      /* 1.5 s */
constexpr size_t LEN = RATE / 25;           /* 40 ms of 1 kHz */
constexpr int PEAK = 20000;
constexpr int TOLERANCE = 400;              /* the sink's near silence */
constexpr size_t MATCHED = RATE / 1000;     /* 1 ms tells a click */
constexpr int RETURN_LOUD = 3000;

inline int16_t sample(size_t k)
{
	return k < LEN
		? (int16_t)(PEAK * std::sin(2 * M_PI * 1000.0 * k / RATE))
		: 0;
}

/* Whether a click starts at i: a quiet millisecond, then the click's
 * first. A click cut by the start of the recording is not one. */
inline bool starts_at(const std::vector<int16_t> &heard, size_t i)
{
	if (i < MATCHED || i + MATCHED > heard.size())
		return false;
	for (size_t k = 1; k <= MATCHED; k++)
		if (std::abs(heard[i - k]) > TOLERANCE)
			return false;
	for (size_t k = 0; k < MATCHED; k++)
		if (std::abs(heard[i + k] - sample(k)) > TOLERANCE)
			return false;
	return true;
}

/* Whether the click starting at i was heard whole. */
inline bool heard_whole(const std::vector<int16_t> &heard, size_t i)
{
	if (i + LEN > heard.size())
		return false;
	for (size_t k = MATCHED; k < LEN; k++)
		if (std::abs(heard[i + k] - sample(k)) >= RETURN_LOUD)
			return false;
	return true;
}

/* The delays (ms) from each click heard whole to its return, for the
 * clicks whose return was heard before the next click could start. */
inline std::vector<double> returns(const std::vector<int16_t> &heard)
{
	std::vector<double> d;
	for (size_t i = 0; i < heard.size(); i++) {
		if (!starts_at(heard, i))
			continue;
		if (heard_whole(heard, i)) {
			const size_t end = std::min(heard.size(),
						    i + EVERY - LEN);
			for (size_t k = LEN; i + k < end; k++) {
				if (std::abs(heard[i + k]) >= RETURN_LOUD) {
					d.push_back((double)k * 1000.0 / RATE);
					break;
				}
			}
		}
		i += LEN;
	}
	return d;
}

} // namespace click
