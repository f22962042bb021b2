// The WAV header reader: any bytes, read as a whole file, give either an
// error or a format whose samples lie inside the file in whole frames;
// every byte it reads is inside the file, and it reads few of them.
#include "wavfile.h"

#include <cstdlib>
#include <cstring>

namespace {

struct source {
	const uint8_t *data;
	size_t size;
	size_t reads;
};

int read_at(void *arg, uint64_t off, void *buf, size_t len)
{
	struct source *s = (struct source *)arg;
	if (off > s->size || len > s->size - off)
		abort();
	if (++s->reads > 200)
		abort();
	memcpy(buf, s->data + off, len);
	return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct source s = {data, size, 0};
	struct wav_format wf = {};
	if (wav_header_parse(&wf, read_at, &s, size))
		return 0;
	if (!wf.channels || !wf.srate || !wf.frame ||
	    wf.data_off > size || wf.data_len > size - wf.data_off ||
	    wf.data_len % wf.frame)
		abort();
	return 0;
}
