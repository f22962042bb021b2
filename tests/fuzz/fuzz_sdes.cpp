// The SDES "crypto" attribute reader and its key decoder.
#include "../../ua/modules/srtp/sdes.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string val((const char *)data, size);
	struct sdes_crypto c;
	if (sdes_decode_crypto(&c, val.c_str()))
		return 0;
	uint8_t key[64];
	size_t len = sizeof(key);
	(void)sdes_key_decode(&c.key_info, key, &len);
	return 0;
}
