// The audio filter registry: filters that run on every frame of a call,
// on the sending side after capture and on the receiving side after
// decoding, in the order their modules registered them.
#pragma once

#include "compat.h"

struct audio;
struct aufilt;

struct aufilt_prm {
	uint32_t srate;
	uint8_t ch;
	enum sample_fmt fmt;
};

/* The first member of every filter state: the audio object links the
 * state into its chain and knows its filter by it. */
struct aufilt_enc_st {
	const struct aufilt *af;
	struct le le;
};

struct aufilt_dec_st {
	const struct aufilt *af;
	struct le le;
};

/* ctx is shared by the two sides of one filter of one audio object. */
typedef int (aufilt_encupd_h)(struct aufilt_enc_st **stp, void **ctx,
			      const struct aufilt *af, struct aufilt_prm *prm,
			      const struct audio *au);
typedef int (aufilt_encode_h)(struct aufilt_enc_st *st, struct auframe *af);
typedef int (aufilt_decupd_h)(struct aufilt_dec_st **stp, void **ctx,
			      const struct aufilt *af, struct aufilt_prm *prm,
			      const struct audio *au);
typedef int (aufilt_decode_h)(struct aufilt_dec_st *st, struct auframe *af);

struct aufilt {
	struct le le;
	const char *name;
	bool enabled;
	aufilt_encupd_h *encupdh;
	aufilt_encode_h *ench;
	aufilt_decupd_h *decupdh;
	aufilt_decode_h *dech;
};

void aufilt_register(struct list *aufiltl, struct aufilt *af);
void aufilt_unregister(struct aufilt *af);
