// The audio codec registry: codec records that modules register, found by
// name, sample rate and channels.
#pragma once

#include "compat.h"

struct aucodec;

/* Parameters that the quality adaptation hands to a running encoder. */
struct audio_encoder_param {
	uint32_t bitrate;       /* bit/s; 0 leaves it unchanged */
	int32_t packet_loss;    /* percent; negative leaves it unchanged */
	int32_t dred_duration;  /* ms; negative leaves it unchanged */
};

/* Codec states are the modules' own reference-counted objects. */
typedef int (auenc_update_h)(void **aesp, const struct aucodec *ac,
			     const struct audio_encoder_param *prm,
			     const char *fmtp);
typedef int (auenc_encode_h)(void *aes, bool *marker, uint8_t *buf,
			     size_t *len, enum sample_fmt fmt,
			     const void *sampv, size_t sampc);
typedef int (audec_update_h)(void **adsp, const struct aucodec *ac,
			     const char *fmtp);
typedef int (audec_decode_h)(void *ads, enum sample_fmt fmt, void *sampv,
			     size_t *sampc, bool marker, const uint8_t *buf,
			     size_t len);
/* Conceals one lost packet; buf is the next packet when known. */
typedef int (audec_plc_h)(void *ads, enum sample_fmt fmt, void *sampv,
			  size_t *sampc, const uint8_t *buf, size_t len);
/* Conceals the lost packet dist packets before the one in buf. */
typedef int (audec_plc_dist_h)(void *ads, enum sample_fmt fmt, void *sampv,
			       size_t *sampc, const uint8_t *buf, size_t len,
			       unsigned dist);

struct aucodec {
	struct le le;
	const char *pt;          /* static payload type, NULL for dynamic */
	const char *name;        /* SDP encoding name */
	uint32_t srate;          /* of the codec's audio */
	uint32_t crate;          /* RTP clock rate */
	uint8_t ch;
	uint8_t pch;             /* channels written in SDP; 0: none */
	uint32_t ptime;          /* ms; 0: not fixed */
	const char *fmtp;        /* local SDP format parameters */
	auenc_update_h *encupdh;
	auenc_encode_h *ench;
	audec_update_h *decupdh;
	audec_decode_h *dech;
	audec_plc_h *plch;
	sdp_fmtp_enc_h *fmtp_ench;
	sdp_fmtp_cmp_h *fmtp_cmph;
	audec_plc_dist_h *plcdh;
};

void aucodec_register(struct list *aucodecl, struct aucodec *ac);
void aucodec_unregister(struct aucodec *ac);
/* The first codec of that name (any case), rate and channels; NULL name,
 * rate 0 or channels 0 match any. */
const struct aucodec *aucodec_find(const struct list *aucodecl,
				   const char *name, uint32_t srate,
				   uint8_t ch);
