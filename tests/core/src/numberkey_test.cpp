// The number keys every part of the core compares numbers under: the same
// number in any writing gives one key, each caller reading as far as its
// own message or file allows.
#include "numberkey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
	const char *text;
	size_t digits_max;
	const char *stops;
	const char *key;
	const char *country_key;
};

TEST(NumberKey, EveryWritingOfANumberGivesOneKey)
{
	const std::string forty(40, '7');
	const KeyCase cases[] = {
		{"(514) 555-0100", 39, "", "5145550100", "15145550100"},
		{"+1 514.555.0100", 39, "", "5145550100", "15145550100"},
		{"15145550100", 15, "", "5145550100", "15145550100"},
		{"9 1 514 555 0100", 31, "", "5145550100", "915145550100"},
		{"011 33 1 23 45 67 89", 39, "", "3123456789",
		 "01133123456789"},
		{"555-0100", 39, "", "5550100", "5550100"},
		{"204", 15, "", "204", "204"},
		{"Front Desk", 39, "", "", ""},
		{"", 39, "", "", ""},
		{nullptr, 39, "", "", ""},
		/* The reading limit counts digits, not characters. */
		{"12345678901234567", 15, "", "6789012345", "123456789012345"},
		{"1-2-3-4-5-6-7-8-9-0-1-2-3-4-5-6", 15, "", "6789012345",
		 "123456789012345"},
		{forty.c_str(), 23, "", "7777777777", "77777777777777777777777"},
		/* A stop ends the number: the host and parameters of an
		 * address are not read. */
		{"5145550100@10.0.0.15", 31, ";@", "5145550100", "15145550100"},
		{"5550100;user=phone", 31, ";@", "5550100", "5550100"},
		{"5145550100@10.0.0.15", 31, "", "0100100015",
		 "5145550100100015"},
	};
	for (const auto &c : cases) {
		const char *text = c.text ? c.text : "(null)";
		EXPECT_EQ(c.key, number_key(c.text, c.digits_max, c.stops))
			<< text;
		EXPECT_EQ(c.country_key,
			  number_country_key(c.text, c.digits_max, c.stops))
			<< text;
	}
}

/* The interface's key: digits of any script as written, "*" and "#", the
 * last ten; UTF-8 that is not valid gives no digit. The interface's own
 * test holds the two keys to each other for every character. */
TEST(NumberKey, DialKeyIsTheInterfacesKey)
{
	const struct {
		const char *text;
		const char *key;
	} cases[] = {
		{"+1 (514) 555-0100", "5145550100"},
		{"514.555.0100", "5145550100"},
		{"+1-555-0100", "15550100"},
		{"+15550100", "15550100"},
		{"*72 514", "*72514"},
		{"#31#5145550100", "5145550100"},
		{"\xd9\xa5\xd9\xa1\xd9\xa4 555 0100", "\xd9\xa5\xd9\xa1\xd9\xa4" "5550100"},
		{"1 \xef\xbc\x95\xef\xbc\x91\xef\xbc\x94 555 0100",
		 "\xef\xbc\x95\xef\xbc\x91\xef\xbc\x94" "5550100"},
		{"\xf0\x9d\x9f\x95 7", "\xf0\x9d\x9f\x95" "7"},
		{"sip:201@10.0.0.15", "201100015"},
		{"Front Desk", ""},
		{"", ""},
		{nullptr, ""},
		/* An overlong "1", a cut sequence, a stray continuation. */
		{"\xc0\xb1" "2\xe2\x82" "3\x80" "4", "234"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.key, number_dial_key(c.text)) << (c.text ? c.text : "(null)");
}

} // namespace
