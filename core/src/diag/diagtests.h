// The diagnostics tests of the audio path: the timed test call to an echo
// service (calltest.cpp) and the microphone meter, test tone and ring
// (diagaudio.cpp). They start and stop with the diagnostics module.
#pragma once

#include "compat.h"

int  calltest_init(void);
void calltest_close(void);
int  diagaudio_init(void);
void diagaudio_close(void);

/* A test call's length in seconds: 3 to 60. */
uint32_t calltest_seconds(int64_t asked);

/* The next test's tag: "t" and a counter that only grows. */
void diag_tag_next(char *tag, size_t size);
