// The number keys of numberkey.h.
#include "numberkey.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

namespace {

/* The zero of every run of ten decimal digits (Unicode's category Nd), in
 * order: the digits the interface's QChar::isDigit knows, which a test of
 * the interface holds this table to. */
constexpr char32_t DIGIT_ZEROS[] = {
	0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,
	0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,   0xD66,   0xDE6,
	0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,
	0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,
	0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,
	0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136,
	0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730,
	0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0,
	0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140,
	0x1E2F0, 0x1E950, 0x1FBF0,
};

bool is_dial_char(char32_t c)
{
	if (c == U'*' || c == U'#')
		return true;
	const char32_t *end = DIGIT_ZEROS + sizeof(DIGIT_ZEROS) / sizeof(*DIGIT_ZEROS);
	const char32_t *after = std::upper_bound(DIGIT_ZEROS, end, c);
	return after != DIGIT_ZEROS && c - after[-1] < 10;
}

/* The length of the valid UTF-8 sequence at p and its code point; 0 when
 * p begins none (a stray, overlong or cut sequence, a surrogate). */
size_t utf8_sequence(const unsigned char *p, char32_t *c)
{
	if (p[0] < 0x80) {
		*c = p[0];
		return 1;
	}
	size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
	if (!n || p[0] > 0xF4)
		return 0;
	char32_t v = p[0] & (0x7F >> n);
	for (size_t i = 1; i < n; i++) {
		if ((p[i] & 0xC0) != 0x80)
			return 0;
		v = (v << 6) | (p[i] & 0x3F);
	}
	static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
	if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
		return 0;
	*c = v;
	return n;
}

} // namespace

std::string number_dial_key(const char *text)
{
	/* Each kept character's bytes, at most the last ten kept. */
	std::vector<std::string> kept;
	const unsigned char *p = (const unsigned char *)(text ? text : "");
	while (*p) {
		char32_t c = 0;
		const size_t n = utf8_sequence(p, &c);
		if (n && is_dial_char(c))
			kept.emplace_back((const char *)p, n);
		p += n ? n : 1;
	}
	std::string key;
	const size_t from = kept.size() > NUMBER_KEY_DIGITS
				    ? kept.size() - NUMBER_KEY_DIGITS : 0;
	for (size_t i = from; i < kept.size(); i++)
		key += kept[i];
	return key;
}
