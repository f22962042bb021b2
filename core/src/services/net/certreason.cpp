// Certificate refusals named by their cause: wrong host, unknown
// authority, expired.
#include "services/net/certreason.h"

#include <openssl/x509_vfy.h>

// Turns OpenSSL verification results into fixed texts that callers must not free; the host
// mismatch text is a shared constant because cert_refusal also returns it when curl's own name
// check fails.
const char net_cert_wrong_host[] = "certificate name does not match the host";

const char *net_cert_reason(long v)
{
	switch (v) {
	case X509_V_ERR_HOSTNAME_MISMATCH:
	case X509_V_ERR_IP_ADDRESS_MISMATCH:
		return net_cert_wrong_host;
	// A server that leaves out its intermediate certificate also ends here, not just a self-signed
	// one.
	case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
	case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
	case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
	case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
	case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
	case X509_V_ERR_CERT_UNTRUSTED:
		return "certificate issuer unknown (not a trusted authority)";
	case X509_V_ERR_CERT_HAS_EXPIRED:
		return "certificate expired";
	case X509_V_ERR_CERT_NOT_YET_VALID:
		return "certificate not valid yet";
	case X509_V_ERR_CERT_REVOKED:
		return "certificate revoked";
	default:
		// X509_V_OK lands here too, so null does not mean acceptance; cert_refusal then falls back
		// on curl's error text.
		return nullptr;
	}
}
