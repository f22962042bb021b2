// The WebSocket reader: the first byte chooses where the stream is cut in
// two reads, the rest is the stream. Whatever it holds, no message handed
// out and no buffer kept is larger than the cap, and a control frame is at
// most 125 bytes.
#include "log.h"
#include "services/net/wsframe.h"

#include <cstdlib>

namespace {

constexpr size_t CAP = 1024;

bool check(uint8_t opcode, const uint8_t *data, size_t len, void *arg)
{
	(void)data;
	(void)arg;
	if (opcode == WS_TEXT ? len > CAP : len > WS_CONTROL_MAX)
		abort();
	return true;
}

} // namespace

/* Dropped messages are logged at warning level: not in the fuzzer's
 * output. */
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	log_level_set(LEVEL_ERROR);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!size)
		return 0;
	const size_t body = size - 1;
	const size_t cut = body ? data[0] % (body + 1) : 0;
	struct ws_reader r;
	ws_reader_init(&r, CAP);
	int err = ws_reader_feed(&r, data + 1, cut, check, nullptr);
	if (!err)
		err = ws_reader_feed(&r, data + 1 + cut, body - cut, check, nullptr);
	if (r.text && r.text->end > CAP)
		abort();
	ws_reader_reset(&r);
	return 0;
}
