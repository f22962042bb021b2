// The digest client: a 401 whose challenge header is the input, answered
// with a password and encoded into a request.
#include "sipauth.h"

#include <string>

namespace {

// Wraps the input in an otherwise fixed 401 reply, decodes it and hands it to the digest client,
// with auth_h as the source of the credentials. A request header is encoded only when decoding and
// authentication both succeed.
int auth_h(char **username, char **password, const char *realm, void *arg)
{
	int err = str_dup(username, "alice");
	if (!err)
		err = str_dup(password, "secret");
	return err;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The input goes in raw: a CRLF in it can end the challenge header and start others, and a
	// zero byte cuts the text short at c_str().
	const std::string text =
		"SIP/2.0 401 Unauthorized\r\n"
		"Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
		"From: <sip:alice@svilo.test>;tag=1\r\n"
		"To: <sip:alice@svilo.test>;tag=2\r\n"
		"Call-ID: c\r\nCSeq: 1 REGISTER\r\n"
		"WWW-Authenticate: " + std::string((const char *)data, size) +
		"\r\nContent-Length: 0\r\n\r\n";
	struct mbuf *mb = mbuf_alloc(text.size());
	struct sip_msg *msg = nullptr;
	struct sip_auth *auth = nullptr;
	if (!mb)
		return 0;
	(void)mbuf_write_str(mb, text.c_str());
	// Writing left the position at the end; the decoder reads from it.
	mb->pos = 0;
	if (!sip_msg_decode(&msg, mb) &&
	    !sipauth_alloc(&auth, auth_h, nullptr, false) &&
	    !sipauth_authenticate(auth, msg)) {
		struct mbuf *out = mbuf_alloc(256);
		if (out)
			(void)sipauth_encode(out, auth, "REGISTER",
					     "sip:svilo.test");
		mem_deref(out);
	}
	// mem_deref ignores null, so this cleanup serves every failed step above.
	mem_deref(auth);
	mem_deref(msg);
	mem_deref(mb);
	return 0;
}
