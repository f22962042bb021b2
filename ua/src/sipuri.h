// The address that the line is to call, read to RFC 3261's grammar (25.1)
// before any of it goes into a request: a SIP or SIPS URI (user, host,
// port, parameters and headers), a "tel" number (RFC 3966), and the
// name-addr / addr-spec of a header with its header parameters (a REFER's
// Refer-To, RFC 3515). The request is then written from the parts read,
// never from the text around them. No allocation; any thread.
#pragma once

#include "compat.h"

/* How the user part of a SIP URI is read. */
enum sipuri_user {
	/* to the grammar: what a peer names */
	SIPURI_USER_STRICT,
	/* anything printable but blanks and <>"\: what the user dials
	 * (a feature code's "#", say) */
	SIPURI_USER_DIALLED,
};

/* An address read from a header value. The texts point into it. */
struct sipuri_addr {
	struct pl dname;      /* the display name (no quotes), or none */
	struct pl uri;        /* the URI, headers included */
	struct pl bare;       /* the URI without its headers */
	struct pl headers;    /* the URI's headers (after "?"), or none */
	bool tel;             /* a "tel" URI, else "sip" or "sips" */
};

/* Whether uri is a whole SIP or SIPS URI to the grammar, its user part
 * read as user says: no escape in it that stands for a control character
 * but HTAB. */
bool sipuri_sip_ok(const struct pl *uri, enum sipuri_user user);

/* Reads a header value: a name-addr or an addr-spec (a SIP, SIPS or "tel"
 * URI) and then only generic header parameters, which name nothing here
 * and are left out. 0 and *addr; EPROTONOSUPPORT for an address of
 * another scheme, EBADMSG for anything else. */
int sipuri_addr_decode(struct sipuri_addr *addr, const struct pl *value,
		       enum sipuri_user user);
