// Log redaction: any text gives a copy no longer than it needs to be,
// and redacting the result again changes nothing.
#include "redact.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text((const char *)data, size);
	char *once = nullptr, *twice = nullptr;
	if (redact_dup(&once, text.c_str()))
		return 0;
	if (!redact_dup(&twice, once) && strcmp(once, twice))
		abort();
	mem_deref(twice);
	mem_deref(once);
	return 0;
}
