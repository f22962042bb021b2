// The number key under which the spam lists keep and match numbers.
#include "services/spam/spam_int.h"

#include <cstring>

size_t spam_key(char out[SPAM_KEY_MAX + 1], const char *text, bool uri)
{
	out[0] = '\0';
	if (!text)
		return 0;
	if (uri && (!strncmp(text, "sip:", 4) || !strncmp(text, "sips:", 5)))
		text = strchr(text, ':') + 1;
	char digits[SPAM_KEY_MAX + 1];
	size_t n = 0;
	for (const char *p = text; *p && *p != ';' && *p != '@' &&
	     n < SPAM_KEY_MAX; p++) {
		if (*p >= '0' && *p <= '9')
			digits[n++] = *p;
	}
	digits[n] = '\0';
	const bool national = n == 10;
	if (national + n < SPAM_KEY_MIN)
		return 0;
	if (national)
		out[0] = '1';
	memcpy(out + national, digits, n + 1);
	return n + national;
}
