// The echo unit: echo cancelling, noise suppression and gain control of
// every call's captured audio, attached to the audio path through its echo
// hook table.
#pragma once

#include "compat.h"

struct echo_hooks;

/* What the unit may use at all, from the start options. */
struct echo_switches {
	bool echo_cancel;
	bool noise_suppression;
	bool auto_gain;
};

/* Noise-suppression levels given to echo_tune. */
enum echo_ns_level {
	ECHO_NS_OFF = 0,
	ECHO_NS_MODERATE = 1,
	ECHO_NS_HIGH = 2,
	ECHO_NS_VERY_HIGH = 3,
};

/* Stores the switches and installs the hook table; 22 for NULL. */
int  echo_init(const struct echo_switches *sw);
/* Removes the hook table; live instances stay until their audio goes. */
void echo_close(void);
/* Applies a noise level (0 off, 1 moderate, 2 high, 3 very high, any other
 * value moderate) and the gain switch to every live instance. */
void echo_tune(int noise_level, bool auto_gain);
/* Adds the object "echo" with the state's switches, block sizes, queue
 * figures and the canceller's measurements to od. 22 when state or od is
 * NULL; state is what the hook table's alloc created for an audio object. */
int  echo_state_stats(void *state, struct odict *od);
/* The same for the echo instance of a call's audio. */
int  echo_stats(const struct audio *a, struct odict *od);
/* The hook table that echo_init installs. */
const struct echo_hooks *echo_table(void);
