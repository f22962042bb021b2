// The audio object of a call and the process-wide hook tables through which
// other parts of the system see every call's audio.
#pragma once

#include "compat.h"

struct audio;

/* Echo unit: one state per audio object, fed with every played frame and
 * every captured frame (changed in place). Any operation but alloc may be
 * NULL. The state must be a reference-counted (mem_) object. */
typedef int  (echo_alloc_h)(void **statep, void *arg);
typedef void (echo_play_h)(void *state, const struct auframe *af);
typedef void (echo_capture_h)(void *state, struct auframe *af);

struct echo_hooks {
	echo_alloc_h *alloc;
	echo_play_h *play;
	echo_capture_h *capture;
	void *arg;
};

/* Audio taps: copies of a call's RTP packets and frames for the call
 * recorder, memos and delay probes. */
typedef int  (tap_alloc_h)(void **statep, struct audio *au, void *arg);
typedef void (tap_rtp_recv_h)(void *state, const struct rtp_header *hdr,
			      const uint8_t *payload, size_t len);
typedef void (tap_rtp_send_h)(void *state, uint8_t pt, uint32_t ts,
			      bool marker, const uint8_t *payload, size_t len);
typedef void (tap_rtcp_recv_h)(void *state, const struct rtcp_msg *msg);
typedef void (tap_play_frame_h)(void *state, const struct auframe *af);
typedef void (tap_capture_frame_h)(void *state, const struct auframe *af,
				   bool processed);

struct audio_tap {
	tap_alloc_h *alloc;
	tap_rtp_recv_h *rtp_recv;
	tap_rtp_send_h *rtp_send;
	tap_rtcp_recv_h *rtcp_recv;
	tap_play_frame_h *play_frame;
	tap_capture_frame_h *capture_frame;
	void *arg;
};

void audio_set_echo(const struct echo_hooks *hooks);
void audio_set_tap(const struct audio_tap *tap);
