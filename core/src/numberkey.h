// The keys under which the core compares phone numbers. Two numbers are the
// same number when their last ten digits are equal: a country code 1, an
// outside-line prefix, blanks, brackets and dashes make no difference. What
// the interface looks up by its own key (numberforms::numberKey) the core
// keeps under number_dial_key, which is that key.
#pragma once

#include <cstddef>
#include <string>

enum {
	NUMBER_KEY_DIGITS = 10, /* the digits that make two numbers the same */
};

/* The "same number" key of text: the last ten of its first digits_max
 * ASCII digits, all of them when there are ten or fewer; empty when it has
 * none. Reading stops at the end of text or at any character of stops.
 * Each caller passes the digits_max its own message or file allows, so the
 * length is the caller's and the rule is this one. */
std::string number_key(const char *text, size_t digits_max,
		       const char *stops = "");

/* The key of a number on the North American plan written with its country
 * code: the first digits_max ASCII digits of text, a "1" put in front of
 * exactly ten of them. Reading stops as number_key's does. */
std::string number_country_key(const char *text, size_t digits_max,
			       const char *stops = "");

/* The interface's key of a number (numberforms::numberKey), for what the
 * interface looks up by it: the decimal digits of UTF-8 text, of any
 * script and each as written, with "*" and "#", in order, the last ten
 * of them; empty when it has none. A byte that begins no valid UTF-8
 * sequence is no digit. */
std::string number_dial_key(const char *text);
