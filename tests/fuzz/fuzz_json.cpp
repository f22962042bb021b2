// The strict JSON reader and the writer: whatever the reader takes, the
// writer writes valid JSON that the reader takes back, and that reads back
// to the same text again.
#include "compat.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct odict *o = nullptr;
	if (json_decode_strict(&o, 16, (const char *)data, size, 8))
		return 0;

	char *text = nullptr;
	if (!json_print_strict(&text, o)) {
		const size_t n = strlen(text);
		if (json_validate(text, n, 8))
			abort();
		struct odict *back = nullptr;
		if (json_decode_strict(&back, 16, text, n, 8))
			abort();
		char *again = nullptr;
		if (json_print_strict(&again, back) || strcmp(text, again))
			abort();
		mem_deref(again);
		mem_deref(back);
	}
	mem_deref(text);
	mem_deref(o);
	return 0;
}
