// The system mixer: the sound server, or the test file in its place.
#include "devices/mixer.h"

#include <cstdlib>
#include <strings.h>

namespace {

// Sends each request to the JSON test file when the environment names one, and otherwise to the
// sound server. The choice is made anew at each query and mute change, and nothing is cached here.
// Closing and retrying concern only the server's connection.
void info_destructor(void *arg)
{
	mem_destruct((struct mixer_info *)arg);
}

} // namespace

struct mixer_info *mixer_info_alloc(const char *label)
{
	struct mixer_info *mi = mem_new<struct mixer_info>(info_destructor);
	if (mi)
		mi->label = label;
	return mi;
}

bool mixer_form_is_headset(const char *form_factor)
{
	if (!form_factor)
		return false;
	return !strcasecmp(form_factor, "headset") ||
	       !strcasecmp(form_factor, "headphone") ||
	       !strcasecmp(form_factor, "handset");
}

const char *mixer_fake_path(void)
{
	const char *path = getenv("SVILO_FAKE_MIXER");
	return str_isset(path) ? path : nullptr;
}

int mixer_query(struct mixer_info **out)
{
	if (!out)
		return EINVAL;
	const char *fake = mixer_fake_path();
	return fake ? mixer_fake_query(out, fake) : mixer_pulse_query(out);
}

void mixer_close(void)
{
	mixer_pulse_close();
}

void mixer_retry_now(void)
{
	mixer_pulse_retry_now();
}

const struct mixer_dev *mixer_find(const struct mixer_info *mi,
				   const char *name, bool is_source)
{
	if (!mi || !str_isset(name))
		return nullptr;
	// Names are tried over the whole list before any uid, so a later device named "x" wins over an
	// earlier one whose uid is "x". The result points into mi and is valid only as long as mi and
	// its list stay unchanged.
	for (const struct mixer_dev &d : mi->devices)
		if (d.is_source == is_source && d.name == name)
			return &d;
	for (const struct mixer_dev &d : mi->devices)
		if (d.is_source == is_source && d.uid == name)
			return &d;
	return nullptr;
}

int mixer_set_mute(const char *name, bool mute)
{
	if (!str_isset(name))
		return EINVAL;
	const char *fake = mixer_fake_path();
	return fake ? mixer_fake_set_mute(fake, name, mute)
		    : mixer_pulse_set_mute(name, mute);
}
