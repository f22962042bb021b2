// The sound-system layer under the "coreaudio" and "audiounit" drivers:
// device lists, the default devices' rates, and streams of interleaved
// linear PCM that call back on the sound system's own thread. Two
// implementations exist: PulseAudio (the default; PipeWire serves it too)
// and the deterministic one of the tests, installed with cab_set.
#pragma once

#include "compat.h"

enum cab_dir {
	CAB_OUTPUT = 0,
	CAB_INPUT,
};

/* Format flags of a stream description. */
enum {
	CAB_FLAG_FLOAT = 1u << 0,
	CAB_FLAG_SIGNED_INT = 1u << 2,
	CAB_FLAG_PACKED = 1u << 3,
};

constexpr uint32_t CAB_FORMAT_LPCM = 0x6c70636d;   /* 'lpcm' */

/* What a stream carries: packed interleaved linear PCM. */
struct cab_desc {
	double srate;
	uint32_t format_id;
	uint32_t flags;
	uint32_t bytes_per_packet;
	uint32_t frames_per_packet;
	uint32_t bytes_per_frame;
	uint32_t channels;
	uint32_t bits;
};

/* The description of rate, channels and a sample format with its flags;
 * ENOTSUP for a format whose sample size is 0. */
int cab_desc_make(struct cab_desc *desc, double srate, uint8_t ch,
		  enum sample_fmt fmt, uint32_t flags);

/* A device: its name for people and its unique id for the sound system. */
typedef int (cab_device_h)(const char *name, const char *uid, void *arg);

/* Output: fill bytes of data; input: bytes of data were captured.
 * sample_time counts the stream's frames before this block. Runs on the
 * sound system's thread. */
typedef void (cab_io_h)(void *data, size_t bytes, uint64_t sample_time,
			void *arg);

struct cab_stream;

struct cab_ops {
	const char *name;
	/* Calls h for every device with streams in that direction; an error
	 * of h ends the listing and is returned. */
	int  (*devices)(enum cab_dir dir, cab_device_h *h, void *arg);
	/* The default device's own rate. */
	int  (*default_rate)(enum cab_dir dir, double *srate);
	/* Opens a running stream on the device (NULL: the default one),
	 * calling back with blocks of period bytes (0: the system's own). */
	int  (*open)(struct cab_stream **sp, enum cab_dir dir, const char *uid,
		     const struct cab_desc *desc, size_t period,
		     cab_io_h *ioh, void *arg);
	/* Stops and frees the stream. No callback runs once it returns; it
	 * must not be called from the stream's own callback. */
	void (*close)(struct cab_stream *s);
};

/* The implementation in use; NULL installs PulseAudio again. */
void cab_set(const struct cab_ops *ops);
const struct cab_ops *cab_get(void);

extern const struct cab_ops cab_pulse;

/* Whether PulseAudio's defaults are followed while no stream is open, so
 * that a device the server makes the default as it is plugged in takes no
 * stream of the default (on while the driver is loaded). */
void cab_pulse_watch(bool on);
