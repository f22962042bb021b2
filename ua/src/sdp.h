// Helpers over libre's SDP stack shared by the media streams and calls.
#pragma once

#include "compat.h"

/* A non-zero remote port and a remote format that matches a local one. */
bool sdp_media_has_media(const struct sdp_media *m);

/* Narrows a multipart/mixed body (its read position and end) to the body
 * of its last "application/sdp" part; a body without one is left as it
 * is. ctype_prm: the Content-Type parameters, which name the boundary. */
int sdp_decode_multipart(const struct pl *ctype_prm, struct mbuf *mb);

/* A copy of the SDP text from mb's position to its end without the
 * "a=rtpmap" lines that have no clock rate (libre refuses the whole
 * description for one of them; the payload is only left unnamed).
 * *out stays NULL when there is none. mb is not moved. */
int sdp_drop_bad_rtpmaps(struct mbuf **out, const struct mbuf *mb);

/* Decodes a "fingerprint" attribute value ("sha-256 AB:CD:..."): the hash
 * name, and when md is given the digest (EOVERFLOW when *md_len is too
 * small; *md_len becomes the digest size). */
int sdp_fingerprint_decode(const char *attr, struct pl *hash, uint8_t *md,
			   size_t *md_len);
