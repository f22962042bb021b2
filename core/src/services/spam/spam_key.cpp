// The number key under which the spam lists keep and match numbers.
#include "services/spam/spam_int.h"

#include "numberkey.h"

#include <cstring>

size_t spam_key(char out[SPAM_KEY_MAX + 1], const char *text, bool uri)
{
	out[0] = '\0';
	if (!text)
		return 0;
	if (uri && (!strncmp(text, "sip:", 4) || !strncmp(text, "sips:", 5)))
		text = strchr(text, ':') + 1;
	const std::string key = number_country_key(text, SPAM_KEY_MAX, ";@");
	if (key.size() < SPAM_KEY_MIN)
		return 0;
	memcpy(out, key.c_str(), key.size() + 1);
	return key.size();
}
