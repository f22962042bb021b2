// The number keys of numberkey.h.
#include "numberkey.h"

#include <cstring>

namespace {

std::string digits_of(const char *text, size_t digits_max, const char *stops)
{
	std::string digits;
	for (const char *p = text; p && *p && !strchr(stops, *p) &&
	     digits.size() < digits_max; p++)
		if (*p >= '0' && *p <= '9')
			digits += *p;
	return digits;
}

} // namespace

std::string number_key(const char *text, size_t digits_max, const char *stops)
{
	const std::string digits = digits_of(text, digits_max, stops);
	return digits.size() > NUMBER_KEY_DIGITS
		       ? digits.substr(digits.size() - NUMBER_KEY_DIGITS)
		       : digits;
}

std::string number_country_key(const char *text, size_t digits_max,
			       const char *stops)
{
	const std::string digits = digits_of(text, digits_max, stops);
	return digits.size() == NUMBER_KEY_DIGITS ? "1" + digits : digits;
}
