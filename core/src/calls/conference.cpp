// The local conference: until the module is built no call joins it; the
// calls that are in it never hold each other and resume together.
#include "corefeatures.h"

#include "audio.h"
#include "call.h"
#include "ua.h"

namespace {

bool in_conference(const struct call *call, void *arg)
{
	return audio_is_conference(call_audio(call));
}

void resume(struct call *call, void *arg)
{
	*(int *)arg |= call_set_hold(call, false);
}

} // namespace

int conference_init(void)
{
	return 0;
}

void conference_close(void)
{
}

bool hold_others_skip(const struct call *active, const struct call *other)
{
	return audio_is_conference(call_audio(active)) &&
	       audio_is_conference(call_audio(other));
}

int conference_resume(void)
{
	int err = 0;
	uag_filter_calls(resume, in_conference, &err);
	return err;
}
