// The audio set-up tests, in three parts: the device lists, the unmute and
// the test ring (audiosetup.cpp), live microphone levels (micmon.cpp) and
// the voice test that records a phrase and plays it back (voicetest.cpp).
// Commands and timers run on the core thread; captured audio arrives on
// the drivers' threads into buffers guarded by mutexes.
#pragma once

#include "compat.h"

/* The largest block of samples measured at once (20 ms at 96 kHz). */
constexpr size_t LEVEL_BLOCK_MAX = 1920;
/* Floor of every level in dB. */
constexpr double LEVEL_FLOOR_DB = -90.0;

/* One block of samples measured. */
struct block_level {
	double level_db;     /* 10 log10(mean square / 2^30), floored */
	int peak;            /* largest magnitude; -32768 counts as 32767 */
	bool silent;         /* all samples 0 */
	double sumsq;
};

/* Measures n samples taken every stride-th from s. */
void block_measure(struct block_level *out, const int16_t *s, size_t n,
		   size_t stride);

/* The samples of a 20 ms block at rate (960 without a rate). */
size_t block_len(uint32_t rate);

/* Whether levels (dB) look like speech: their maximum is at least
 * -55 dB and their standard deviation at least 5 dB. */
bool levels_speech(const double *levels, size_t n);

int  micmon_init(void);
void micmon_close(void);
int  voicetest_init(void);
void voicetest_close(void);
