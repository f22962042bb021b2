// Conditioning of a recorded or imported greeting into an 8 kHz
// telephone greeting: silence trimmed, band-limited, resampled and
// normalised. Pure computation, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t GREETING_RATE = 8000;
constexpr size_t GREETING_MAX = 960000;     /* samples: 120 s at 8000 Hz */

/* Conditions count mono samples at rate into *outp (a libre allocation of
 * *np samples, at most GREETING_MAX). EINVAL for no samples or rate 0,
 * ENODATA when less than 0.5 s of voice is found. */
int greeting_condition(const int16_t *x, size_t count, uint32_t rate,
		       int16_t **outp, size_t *np);
