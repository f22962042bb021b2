// The Opus codec: encoder and decoder over libopus, the SDP format
// parameters, mirror mode, and the two concealment entry points of the
// receive side (plain with optional in-band FEC, and by distance from a
// later packet with FEC or deep redundancy).
#pragma once

#include "aucodec.h"

struct opus_encst;
struct opus_decst;

/* SDP format parameters, decoded: fields whose parameter is absent or out
 * of range keep their value. */
struct opus_param {
	int32_t srate;       /* maxplaybackrate */
	int32_t bitrate;     /* maxaveragebitrate */
	int32_t stereo;
	int32_t cbr;
	int32_t inband_fec;
	int32_t dtx;
};

/* Settings read at module start, used by every new encoder and decoder. */
extern uint32_t opus_complexity;
extern int opus_application;
extern uint32_t opus_packet_loss;
extern int32_t opus_decoder_complexity;   /* -1: library default */
extern uint32_t opus_dred_duration;       /* units of 10 ms */

int opus_encode_update(void **aesp, const struct aucodec *ac,
		       const struct audio_encoder_param *prm,
		       const char *fmtp);
int opus_encode_frm(void *aes, bool *marker, uint8_t *buf, size_t *len,
		    enum sample_fmt fmt, const void *sampv, size_t sampc);

int opus_decode_update(void **adsp, const struct aucodec *ac,
		       const char *fmtp);
int opus_decode_frm(void *ads, enum sample_fmt fmt, void *sampv,
		    size_t *sampc, bool marker, const uint8_t *buf,
		    size_t len);
int opus_decode_pkloss(void *ads, enum sample_fmt fmt, void *sampv,
		       size_t *sampc, const uint8_t *buf, size_t len);
int opus_decode_pkloss_dist(void *ads, enum sample_fmt fmt, void *sampv,
			    size_t *sampc, const uint8_t *buf, size_t len,
			    unsigned dist);

/* The local SDP format parameters written at module start. */
const char *opus_local_fmtp(void);

void opus_decode_fmtp(struct opus_param *prm, const char *fmtp);
void opus_mirror_params(const char *fmtp);

/* For the SDP writer: the fmtp line in mirror mode. */
int opus_fmtp_enc(struct mbuf *mb, const struct sdp_format *fmt, bool offer,
		  void *data);

/* What an encoder was last set to, for tests and diagnostics. */
struct opus_enc_info {
	int32_t bitrate;
	int32_t bandwidth;
	int32_t force_channels;
	int32_t vbr;
	int32_t inband_fec;
	int32_t dtx;
	int32_t packet_loss;
	int32_t dred_duration;
	int32_t complexity;
	int32_t application;
};
int opus_encode_info(void *aes, struct opus_enc_info *info);
/* DRED parses done by a decoder so far. */
uint32_t opus_decode_dred_parses(const void *ads);
