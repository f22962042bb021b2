// The Replaces header (RFC 3891): the dialog it names, read to its grammar
// from an incoming INVITE or from the headers part of a URI that the line
// is to call (a REFER's Refer-To, a redirect's Contact), and written again
// from its parts, never copied. No allocation but the written value; any
// thread.
#pragma once

#include "compat.h"

/* The dialog a Replaces header names, as its receiver knows it. The texts
 * point into the value decoded. */
struct replaces {
	struct pl callid;
	struct pl to_tag;     /* the receiver's tag */
	struct pl from_tag;   /* the sender's */
	bool early_only;
};

/* 0 and *rep when val is a Replaces value to the grammar: a Call-ID, then
 * parameters after ";" with optional blanks around ";" and "=", exactly one
 * "to-tag" and one "from-tag" (tokens), "early-only" without a value, and
 * other parameters as generic ones (a token, or a token, host or
 * quoted-string value), which name nothing and are left out. EBADMSG for
 * anything else: a control character (CR, LF, NUL, ...) anywhere, a
 * missing or repeated tag, an empty parameter, text after the last one. */
int replaces_decode(struct replaces *rep, const struct pl *val);

/* "%H" printer of the value written from rep's parts:
 * "<callid>;to-tag=<tag>;from-tag=<tag>[;early-only]". */
int replaces_print(struct re_printf *pf, const struct replaces *rep);

/* The headers part of a URI to be called (the text after its "?", the "?"
 * itself optional): each "name=value" with the characters of RFC 3261's
 * grammar and well-formed escapes, whose unescaped name and value hold no
 * control character; at most one of them Replaces, whose unescaped value
 * decodes. 0 with *replaces set to its value written again from its parts
 * (none without a Replaces; the caller owns it); EBADMSG for headers that
 * fail any of that (nothing allocated). The other headers are checked
 * only: none of them goes into a request. Headers longer than
 * REPLACES_HEADERS_MAX are refused. */
enum { REPLACES_HEADERS_MAX = 1024 };
int replaces_from_uri_headers(char **replaces, const struct pl *headers);
