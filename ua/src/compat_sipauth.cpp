// libre's own calls into its digest client, taken to the engine's (see
// compat.h): the link wraps them into these (ua/CMakeLists.txt).
#include "compat.h"

extern "C" {
int __wrap_sip_auth_alloc(struct sip_auth **authp, sip_auth_h *authh,
			  void *arg, bool ref);
int __wrap_sip_auth_authenticate(struct sip_auth *auth,
				 const struct sip_msg *msg);
int __wrap_sip_auth_encode(struct mbuf *mb, struct sip_auth *auth,
			   const char *met, const char *uri);
void __wrap_sip_auth_reset(struct sip_auth *auth);
}

int __wrap_sip_auth_alloc(struct sip_auth **authp, sip_auth_h *authh,
			  void *arg, bool ref)
{
	return sipauth_alloc(authp, authh, arg, ref);
}

int __wrap_sip_auth_authenticate(struct sip_auth *auth,
				 const struct sip_msg *msg)
{
	return sipauth_authenticate(auth, msg);
}

int __wrap_sip_auth_encode(struct mbuf *mb, struct sip_auth *auth,
			   const char *met, const char *uri)
{
	return sipauth_encode(mb, auth, met, uri);
}

void __wrap_sip_auth_reset(struct sip_auth *auth)
{
	sipauth_reset(auth);
}
