// The system mixer: the computer's sound devices as the sound system sees
// them, apart from the drivers that calls use. Which inputs and outputs
// exist, the default ones, how each is attached, whether it is a headset,
// and the system mute of each input, which can also be set.
//
// It reads the sound server through libpulse (PulseAudio, or PipeWire's
// pulse server). When SVILO_FAKE_MIXER names a file, that JSON file stands
// in for the server, laid out like its lists:
//   {"driver", "default_source", "default_sink",
//    "sources": [{"name", "description", "muted", "monitor", "bus",
//                 "product", "form_factor"}],
//    "sinks": [{"name", "description", "bus", "product", "form_factor"}]}
// Sources marked "monitor" are left out. Core thread; calls block until
// the answer is in (a bounded wait on the server).
//
// Names are those of the driver that opens the devices: for the sound
// server under the "coreaudio" driver, a device's description (the name
// people see, which that driver lists and opens by); the server's own name
// is the device's uid, which the driver opens too, so that a choice stored
// under either name still finds its device. Of two devices of one
// direction with the same description, the later one is named by its uid.
#pragma once

#include "compat.h"

#include <string>
#include <vector>

/* One direction of one device. Empty texts are absent values. */
struct mixer_dev {
	std::string name;          /* as the driver names it */
	std::string uid;           /* the system's own id; empty: the name */
	std::string description;   /* for people; the name when it has none */
	bool is_source;            /* an input (microphone) */
	bool muted;                /* inputs: the system mute */
	std::string bus;           /* "builtin", "usb", "bluetooth", "pci" */
	std::string product;
	bool headset;
	std::string group;         /* the physical device's key, when known */
	/* Where the device is attached, the same for every card of one USB
	 * device (a headset whose microphone is a card of its own); empty
	 * when not known. */
	std::string port;
};

/* One answer; a mem_ object released by the caller. */
struct mixer_info {
	const char *label;         /* "pulse" or "fake" */
	std::string driver;        /* the audio driver that opens these */
	std::string default_source;
	std::string default_sink;
	std::vector<mixer_dev> devices;
};

/* 0 and a new answer; ENOMEM, ENODEV (no sound server), or the fake
 * file's read or parse error. */
int mixer_query(struct mixer_info **out);

/* Sets or clears the system mute of the input of that name. 0, EINVAL
 * (no name), ENOENT (no such input), ENODEV (no sound server), EIO (the
 * server refused), or the fake file's read or parse error. */
int mixer_set_mute(const char *name, bool mute);

/* Lets the sound server's connection go (at the core's stop). */
void mixer_close(void);

/* The next query tries an unreachable sound server at once, instead of
 * waiting for the next attempt of its back-off (for what the user asks). */
void mixer_retry_now(void);

/* The entry of that direction named so, else the one whose uid it is;
 * NULL when none (or no name). */
const struct mixer_dev *mixer_find(const struct mixer_info *mi,
				   const char *name, bool is_source);

/* What both mixers share. */
struct mixer_info *mixer_info_alloc(const char *label);
/* "headset", "headphone" or "handset", in any case. */
bool mixer_form_is_headset(const char *form_factor);
/* True when the test file replaces the sound server. */
const char *mixer_fake_path(void);

int mixer_fake_query(struct mixer_info **out, const char *path);
int mixer_fake_set_mute(const char *path, const char *name, bool mute);
int mixer_pulse_query(struct mixer_info **out);
int mixer_pulse_set_mute(const char *name, bool mute);
void mixer_pulse_close(void);
void mixer_pulse_retry_now(void);
