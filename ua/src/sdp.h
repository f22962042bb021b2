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

/* What an SDP text holds that libre's decoder would take wrongly: it wraps
 * a port above 65535, reads a port that is not a number as 0 (a refused
 * stream) and an address that does not parse as none. */
enum sdp_text_fault {
	SDP_TEXT_OK = 0,
	SDP_BAD_PORT,       /* a media port that is not 0..65535 */
	SDP_BAD_RTCP_PORT,  /* the same in an "rtcp" attribute */
	SDP_NO_RTCP_PORT,   /* media port 65535 with RTCP on 65536: neither
			       multiplexed nor given a port of its own */
	SDP_BAD_ADDRESS,    /* a connection or "rtcp" address that is not an
			       address of its type (IP4 or IP6) */
	SDP_NO_ADDRESS,     /* a media line with a port and no connection
			       address */
	SDP_NO_MEDIA,       /* no media line at all: libre takes it as every
			       stream refused */
	SDP_BAD_TEXT,       /* a line with a control character other than
			       HTAB (a NUL, a CR that ends no line): libre
			       keeps it in the value, which an answer may
			       echo ("a=mid") */
};

/* The first fault of the SDP text, in text order; *what is the field at
 * fault (the whole line for SDP_BAD_TEXT; empty for SDP_NO_ADDRESS and
 * SDP_NO_MEDIA). rtcp_mux: whether
 * this side multiplexes RTCP when a media line asks for it. */
enum sdp_text_fault sdp_text_check(const struct pl *text, bool rtcp_mux,
				   struct pl *what);

/* Decodes a "fingerprint" attribute value ("sha-256 AB:CD:..."): the hash
 * name, and when md is given the digest (EOVERFLOW when *md_len is too
 * small; *md_len becomes the digest size). */
int sdp_fingerprint_decode(const char *attr, struct pl *hash, uint8_t *md,
			   size_t *md_len);
