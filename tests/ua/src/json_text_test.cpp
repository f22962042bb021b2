// The JSON reader's refusals and the one JSON writer: whatever bytes a
// string holds, the text written is valid UTF-8 that the strict reader
// takes back; numbers are finite and read back equal.
#include <gtest/gtest.h>

#include "compat.h"

#include <cerrno>
#include <cmath>
#include <string>

namespace {

// The writer tests fill an odict, turn it into text with print() and compare that text or feed it
// back to the strict reader; the reader test decodes fixed texts and checks the error code.
// print() returns a failure as "error" and its number, so one string comparison covers both
// outcomes.
std::string print(const struct odict *o)
{
	char *text = nullptr;
	const int err = json_print_strict(&text, o);
	std::string out = err ? "error " + std::to_string(err) : text;
	mem_deref(text);
	return out;
}

/* {"s": <raw bytes>} as written. */
std::string print_string(const std::string &raw)
{
	struct odict *o = nullptr;
	EXPECT_EQ(0, odict_alloc(&o, 4));
	EXPECT_EQ(0, odict_add_str(o, "s", raw.c_str()));
	const std::string out = print(o);
	mem_deref(o);
	return out;
}

TEST(JsonWriterTest, StringsBecomeValidUtf8)
{
	const struct {
		const char *what;
		std::string raw;
		std::string written;
	} cases[] = {
		{"plain", "Bob", R"({"s":"Bob"})"},
		{"valid multibyte kept", "Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e",
		 "{\"s\":\"Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9e\"}"},
		{"latin-1 byte", "Forbidd\xfen",
		 "{\"s\":\"Forbidd\xef\xbf\xbdn\"}"},
		{"lone continuation", "a\x80z", "{\"s\":\"a\xef\xbf\xbdz\"}"},
		{"cut sequence at the end", "a\xe2\x82",
		 "{\"s\":\"a\xef\xbf\xbd\xef\xbf\xbd\"}"},
		{"overlong slash", "\xc0\xaf", "{\"s\":\"\xef\xbf\xbd\xef\xbf\xbd\"}"},
		{"surrogate", "\xed\xa0\x80",
		 "{\"s\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}"},
		{"beyond U+10FFFF", "\xf4\x90\x80\x80",
		 "{\"s\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"}"},
		{"escapes", "q\"b\\n\nt\tc\x01/",
		 R"({"s":"q\"b\\n\nt\tc\u0001/"})"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string out = print_string(c.raw);
		EXPECT_EQ(c.written, out);
		EXPECT_EQ(0, json_validate(out.data(), out.size(), 4));
	}
}

TEST(JsonWriterTest, KeysNestingAndEveryType)
{
	struct odict *o = nullptr, *arr = nullptr, *inner = nullptr;
	ASSERT_EQ(0, odict_alloc(&o, 8));
	ASSERT_EQ(0, odict_alloc(&arr, 4));
	ASSERT_EQ(0, odict_alloc(&inner, 4));
	// The smallest 64-bit integer is written as a difference because 9223372036854775808 does not
	// fit a long long literal. The keys "0" and "1" do not show up in the printed array.
	EXPECT_EQ(0, odict_add_int(arr, "0", -9223372036854775807LL - 1));
	EXPECT_EQ(0, odict_add_null(arr, "1"));
	EXPECT_EQ(0, odict_add_bool(inner, "t", true));
	EXPECT_EQ(0, odict_add_str(o, "k\xff", "v"));
	EXPECT_EQ(0, odict_add_arr(o, "a", arr));
	EXPECT_EQ(0, odict_add_obj(o, "o", inner));
	EXPECT_EQ(0, odict_add_bool(o, "f", false));
	EXPECT_EQ("{\"k\xef\xbf\xbd\":\"v\",\"a\":[-9223372036854775808,null],"
		  "\"o\":{\"t\":true},\"f\":false}", print(o));
	// The test still holds its own references to arr and inner after adding them to o, so it
	// releases all three.
	mem_deref(arr);
	mem_deref(inner);
	mem_deref(o);
}

TEST(JsonWriterTest, DoublesReadBackEqualAndAsDoubles)
{
	// 0.1 and 2/3 would come back changed if too few digits were written, and 4.94e-324 is the
	// smallest positive double.
	for (double v : {0.1, 5.0, -2.5, 1e-7, 123456789.125, 1e300,
			 4.9406564584124654e-324, 2.0 / 3.0}) {
		SCOPED_TRACE(v);
		struct odict *o = nullptr, *back = nullptr;
		ASSERT_EQ(0, odict_alloc(&o, 4));
		ASSERT_EQ(0, odict_add_dbl(o, "d", v));
		const std::string out = print(o);
		ASSERT_EQ(0, json_decode_strict(&back, 4, out.data(), out.size(),
						4)) << out;
		const struct odict_entry *e = odict_lookup(back, "d");
		ASSERT_NE(nullptr, e);
		// 5.0 is the case that matters here: written as a bare 5 it would read back as an integer.
		EXPECT_EQ(ODICT_DOUBLE, e->type) << out;
		EXPECT_EQ(v, e->u.dbl) << out;
		mem_deref(back);
		mem_deref(o);
	}
}

TEST(JsonWriterTest, NeverWritesInfOrNan)
{
	for (double v : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
		struct odict *o = nullptr;
		ASSERT_EQ(0, odict_alloc(&o, 4));
		/* Past the typed writer, which refuses them itself. */
		ASSERT_EQ(0, odict_entry_add(o, "d", ODICT_DOUBLE, v));
		EXPECT_EQ("error " + std::to_string(EINVAL), print(o));
		mem_deref(o);
	}
}

TEST(JsonReaderTest, RefusesWhatCannotBeHeldAsRead)
{
	const struct {
		const char *text;
		int err;
	} cases[] = {
		{R"({"v":1e309})", EBADMSG},
		{R"({"v":-1e309})", EBADMSG},
		{R"({"v":99999999999999999999})", EBADMSG},
		{R"({"v":9223372036854775808})", EBADMSG},
		{R"({"v":-9223372036854775809})", EBADMSG},
		{R"({"v":"a\u0000b"})", EBADMSG},
		{R"({"v":[1,{"w":"\u0000"}]})", EBADMSG},
		{R"({"v":9223372036854775807})", 0},
		{R"({"v":-9223372036854775808})", 0},
		{R"({"v":1e308})", 0},
		{R"({"v":1e-400})", 0},
		{R"({"v":"a\u0001b\u00e9"})", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// Starting from null keeps the mem_deref below valid when a refused text leaves o unset.
		struct odict *o = nullptr;
		EXPECT_EQ(c.err, json_decode_strict(&o, 4, c.text,
						    strlen(c.text), 4));
		mem_deref(o);
	}
}

} // namespace
