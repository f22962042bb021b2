// The SDP "crypto" attribute of SDES (RFC 4568): writing our line and
// reading the peer's.
#pragma once

#include "compat.h"

/* One decoded "crypto" attribute; all ranges point into its value. */
struct sdes_crypto {
	uint32_t tag;
	struct pl suite;
	struct pl key_method;
	struct pl key_info;
	struct pl lifetime;    /* optional */
	struct pl mki;         /* optional */
	struct pl sess_prms;   /* optional */
};

/* Writes (replacing) "crypto" with "<tag> <suite> inline:<key_info>". */
int sdes_encode_crypto(struct sdp_media *m, uint32_t tag, const char *suite,
		       const char *key_info, size_t key_info_len);

/* ENOENT when the value is not "tag suite method:info[|...] [params]",
 * EBADMSG when it has text before the tag, a tag of more than 9 digits
 * or more than three key parameters. */
int sdes_decode_crypto(struct sdes_crypto *c, const char *val);

/* Decodes base64 key information: EBADMSG unless it is strict base64
 * (RFC 4648 alphabet, padded, nothing else), EOVERFLOW when it is longer
 * than *len. */
int sdes_key_decode(const struct pl *info, uint8_t *key, size_t *len);
