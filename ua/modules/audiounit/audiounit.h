// The "audiounit" driver: a player and a source on the system's default
// devices; the source records at the device's own rate and converts to
// the rate it was asked for.
#pragma once

#include "../coreaudio/cabackend.h"
#include "auplay.h"
#include "ausrc.h"

enum {
	AUDIOUNIT_CONV_FRAMES = 4096,       /* per block */
	AUDIOUNIT_TOO_MANY_FRAMES = -10874, /* the platform's error */
};

uint32_t audiounit_aufmt_to_formatflags(enum sample_fmt fmt);

/* "audiounit: ... failed: %d (%c%c%c%c)" with the status's four
 * characters, most significant first. */
void audiounit_log_status(const char *what, int status);

/* The conversion buffer: two blocks of 4096 frames; recorded frames are
 * written at the end of the current block and read from its start. */
struct audiounit_conv_buf;

int  audiounit_conv_buf_alloc(struct audiounit_conv_buf **bufp,
			      size_t frame_bytes);
uint32_t audiounit_get_nb_frames(const struct audiounit_conv_buf *buf);
/* Where n more frames go; AUDIOUNIT_TOO_MANY_FRAMES when they do not
 * fit. */
int  init_data_write(struct audiounit_conv_buf *buf, void **dst, uint32_t n);
/* The first n frames; the rest moves to the other block.
 * AUDIOUNIT_TOO_MANY_FRAMES when fewer are held. */
int  init_data_read(struct audiounit_conv_buf *buf, void **src, uint32_t n);

/* The sample-rate converter of the source: linear interpolation between
 * input frames that it pulls as it needs them. */
struct audiounit_conv;

typedef int (audiounit_pull_h)(void **src, uint32_t n, void *arg);

int  audiounit_conv_alloc(struct audiounit_conv **convp, double in_rate,
			  double out_rate, uint8_t ch, enum sample_fmt fmt);
/* Input frames the next n output frames need from the pull handler. */
uint32_t audiounit_conv_need(const struct audiounit_conv *conv, uint32_t n);
/* Renders n frames into out; the pull handler's error is returned. */
int  audiounit_conv_render(struct audiounit_conv *conv, void *out, uint32_t n,
			   audiounit_pull_h *pullh, void *arg);

int audiounit_player_alloc(void **stp, const struct auplay *ap,
			   struct auplay_prm *prm, const char *device,
			   auplay_write_h *wh, void *arg);
int audiounit_recorder_alloc(void **stp, const struct ausrc *as,
			     struct ausrc_prm *prm, const char *device,
			     ausrc_read_h *rh, ausrc_error_h *errh, void *arg);
