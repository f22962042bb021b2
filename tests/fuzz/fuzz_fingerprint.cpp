// The DTLS "fingerprint" attribute reader, with digest buffers of every
// size up to the largest digest.
#include "sdp.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!size)
		return 0;
	const std::string attr((const char *)data + 1, size - 1);
	uint8_t md[64];
	size_t md_len = data[0] % (sizeof(md) + 1);
	struct pl hash;
	(void)sdp_fingerprint_decode(attr.c_str(), &hash, md, &md_len);
	(void)sdp_fingerprint_decode(attr.c_str(), &hash, nullptr, nullptr);
	return 0;
}
