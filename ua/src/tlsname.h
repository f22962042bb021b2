// Whether a server's certificate is issued for the SIP host a request goes
// to, by the rules for SIP domain certificates (RFC 5922): names of the
// subjectAltName first, no wildcards. Pure functions, any thread.
#pragma once

#include "compat.h"

struct x509_st;

/* True when the certificate names host: a host that is an IP address (an
 * IPv6 one with or without its brackets) matches a subjectAltName IP
 * entry of the same address; another host matches, ignoring case and one
 * trailing dot, a subjectAltName DNS entry or a URI entry "sip:<host>",
 * or the subject's common name when the certificate has no DNS entry. An
 * entry with a wildcard, an empty host or no certificate never matches. */
bool tlsname_match(const struct x509_st *cert, const struct pl *host);

/* Prints the names that tlsname_match reads, for a log line: "DNS:a,
 * IP:192.0.2.1, URI:sip:b, CN:c" (CN only where there is no DNS entry;
 * "none" when there are no names). */
int tlsname_print(struct re_printf *pf, const struct x509_st *cert);

/* The host a request is sent to, as its wire form says: the top Route's
 * host when that route is a loose router (";lr"), else the Request-URI's.
 * EINVAL for a response. */
int tlsname_request_host(const struct sip_msg *msg, struct pl *host);
