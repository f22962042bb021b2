// The multipart/mixed body reader: the first line is the Content-Type
// parameters, the rest the body; the narrowed range stays inside it.
#include "sdp.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *nl = (const char *)memchr(data, '\n', size);
	if (!nl)
		return 0;
	const struct pl params = {(const char *)data,
				  (size_t)(nl - (const char *)data)};
	const size_t body = (size_t)(nl + 1 - (const char *)data);

	struct mbuf *mb = mbuf_alloc(size - body + 1);
	if (!mb)
		return 0;
	(void)mbuf_write_mem(mb, data + body, size - body);
	mb->pos = 0;
	const size_t end = mb->end;
	if (!sdp_decode_multipart(&params, mb) &&
	    (mb->pos > mb->end || mb->end > end))
		abort();
	mem_deref(mb);
	return 0;
}
