// Why a server's certificate was refused, in words a person can act on.
#pragma once

/* The reason for a refusal with OpenSSL's verification result; null
 * when the result is none of the common ones. */
const char *net_cert_reason(long verify_result);

/* The host name did not match (a check that curl makes itself). */
extern const char net_cert_wrong_host[];
