// The answers of the SIP digest client (declared in compat.h): MD5 and
// SHA-256 (RFC 7616) digests, their "-sess" forms, and secrets given
// either as a password or as a precomputed hash.
//
// A secret of the form "ha1:<algorithm>:<hex>" ("md5" with 32 hexadecimal
// digits, "sha-256" with 64) is a precomputed H(user:realm:password); it
// answers only challenges of its own algorithm. A realm for which no
// challenge can be answered fails with ENOTSUP and a warning that says
// why; a challenge without credentials fails with EAUTH.
#pragma once

#include "compat.h"

enum digest_alg {
	DIGEST_MD5 = 0,
	DIGEST_SHA256,
};

struct digest_params {
	enum digest_alg alg;
	bool sess;
	const char *user;
	const char *realm;
	const char *secret;    /* a password or "ha1:<alg>:<hex>" */
	const char *nonce;
	const char *cnonce;
	const char *method;
	const char *uri;
	bool qop_auth;
	uint32_t nc;
};

/* The "response" value (lowercase hex) into hex[size]; ENOTSUP when the
 * secret is a hash of another algorithm or malformed. */
int sipauth_response(char *hex, size_t size, const struct digest_params *p);
