// Numbers as the places look-up sees them: international, digits only.
#include "services/places/places_int.h"

#include <cctype>
#include <cstring>

namespace {

bool has_digits(size_t n, size_t min, size_t max)
{
	return n >= min && n <= max;
}

int result(char *out, const char *digits, size_t n, bool ok)
{
	if (!ok)
		return ENOENT;
	memcpy(out, digits, n);
	out[n] = '\0';
	return 0;
}

} // namespace

// On ENOENT out stays an empty string. Blanks and punctuation are skipped, and ";" or "@" ends the
// number, so "tel:(604) 555-0123;x=1" leaves the digits 6045550123.
int places_normalise(char out[PLACES_DIGITS_MAX + 1], const char *text)
{
	static const char *const schemes[] = {"sip:", "tel:", "sips:"};
	out[0] = '\0';
	for (const char *s : schemes) {
		if (!strncmp(text, s, strlen(s))) {
			text += strlen(s);
			break;
		}
	}
	if (!*text)
		return ENOENT;
	char d[PLACES_DIGITS_MAX + 1];
	size_t n = 0;
	bool intl = false;
	for (const char *p = text; *p && *p != ';' && *p != '@'; p++) {
		const unsigned char c = (unsigned char)*p;
		if (c > 127 || isalpha(c))
			return ENOENT;
		if (c == '+' && !n)
			intl = true;
		else if (isdigit(c) && n < PLACES_DIGITS_MAX)
			d[n++] = (char)c;
	}
	if (intl)
		return result(out, d, n, has_digits(n, 3, 15));
	// At least four digits, so that the reads of d below stay within what was filled in.
	if (n < 4)
		return ENOENT;
	if (!strncmp(d, "011", 3))
		return result(out, d + 3, n - 3, has_digits(n - 3, 3, 15));
	const bool nanp_area = d[0] >= '2' && d[0] <= '9';
	if (n == 10 && nanp_area) {
		out[0] = '1';
		return result(out + 1, d, n, true);
	}
	if (n == 11 && d[0] == '1')
		return result(out, d, n, true);
	// The leading 9 gives way to a 1: 96045550123 becomes 16045550123.
	if (n == 11 && d[0] == '9' && d[1] >= '2' && d[1] <= '9') {
		out[0] = '1';
		return result(out + 1, d + 1, 10, true);
	}
	// Digits that begin with 2 to 9 count as international already when there are 11 to 15 of
	// them.
	return result(out, d, n, nanp_area && has_digits(n, 11, 15));
}
