// The audio object of a call.
#include "audio.h"

namespace {
/* Read once by every new audio object: a table installed or removed later
 * affects only objects created after it. */
struct echo_hooks echo_table;
struct audio_tap tap_table;
} // namespace

void audio_set_echo(const struct echo_hooks *hooks)
{
	echo_table = hooks ? *hooks : echo_hooks{};
}

void audio_set_tap(const struct audio_tap *tap)
{
	tap_table = tap ? *tap : audio_tap{};
}
