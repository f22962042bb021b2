// The Replaces header read to its grammar and written again from its parts,
// and the headers part of a URI to be called, which may carry one.
#include <gtest/gtest.h>

#include "replaces.h"

#include <string>

namespace {

std::string text(const struct pl &pl)
{
	// An unset pl has a null p, from which std::string must not be built; with l at 0 it reads as
	// an empty string.
	return std::string(pl.p ? pl.p : "", pl.l);
}

/* The value written again, or "refused". */
std::string rewritten(const std::string &value)
{
	// The length comes from size() and not from a terminator, so a NUL byte inside the value
	// reaches the decoder.
	struct pl pl = {value.data(), value.size()};
	struct replaces rep;
	// Any error counts as a refusal here; which one it was is not compared.
	if (replaces_decode(&rep, &pl))
		return "refused";
	char *out = nullptr;
	// %H has re_sdprintf call replaces_print with &rep, so a row passes only if both reading and
	// printing are right.
	EXPECT_EQ(0, re_sdprintf(&out, "%H", replaces_print, &rep));
	// Copied before mem_deref frees the buffer. If printing failed, out may still be null, and the
	// empty string then matches no row.
	const std::string s = out ? out : "";
	mem_deref(out);
	return s;
}

// Each row is decoded and printed again. The parts come out in one order, call-id, to-tag,
// from-tag, early-only, whatever order they came in, so the second row, with from-tag first, is
// written with to-tag first.
TEST(ReplacesTest, AValueIsReadToItsGrammar)
{
	const struct {
		// A std::string, since two rows hold a NUL byte, at which a plain C string would end.
		std::string value;
		const char *written;
	} cases[] = {
		{"abc;to-tag=1;from-tag=2", "abc;to-tag=1;from-tag=2"},
		{"abc@host.example;from-tag=2;to-tag=1",
		 "abc@host.example;to-tag=1;from-tag=2"},
		{" abc ; To-Tag = 1 ;\tfrom-tag=2 ", "abc;to-tag=1;from-tag=2"},
		{"abc;to-tag=1;from-tag=2;early-only",
		 "abc;to-tag=1;from-tag=2;early-only"},
		{"a<b>\"c\"{}[]?/:\\;to-tag=a.b!%*_+`'~;from-tag=2",
		 "a<b>\"c\"{}[]?/:\\;to-tag=a.b!%*_+`'~;from-tag=2"},
		/* Generic parameters are read and left out. */
		{"abc;x;to-tag=1;y=host.example;from-tag=2;z=\"q \\\" r\";"
		 "v6=[::1]", "abc;to-tag=1;from-tag=2"},
		{"abc;to-tag=1", "refused"},
		{"abc;from-tag=2", "refused"},
		{";to-tag=1;from-tag=2", "refused"},
		{"", "refused"},
		{"abc@;to-tag=1;from-tag=2", "refused"},
		{"a b;to-tag=1;from-tag=2", "refused"},
		{"abc;to-tag=1;from-tag=2;to-tag=3", "refused"},
		{"abc;to-tag=1;from-tag=2;from-tag=2", "refused"},
		{"abc;to-tag=;from-tag=2", "refused"},
		{"abc;to-tag;from-tag=2", "refused"},
		{"abc;to-tag=\"1\";from-tag=2", "refused"},
		{"abc;to-tag=1;from-tag=2;early-only=1", "refused"},
		{"abc;to-tag=1;from-tag=2;", "refused"},
		{"abc;to-tag=1;;from-tag=2", "refused"},
		{"abc;to-tag=1;from-tag=2 x", "refused"},
		{"abc;to-tag=1;from-tag=2;x=\"open", "refused"},
		{"abc;to-tag=1;from-tag=2;x=[::1", "refused"},
		{"abc\r\nX-Inj: 1;to-tag=1;from-tag=2", "refused"},
		{"abc;to-tag=1;from-tag=2\r\nX-Inj: 1", "refused"},
		{"abc;to-tag=1;from-tag=2\nX-Inj: 1", "refused"},
		{"abc;to-tag=1;from-tag=2\rX", "refused"},
		{std::string("abc;to-tag=1;from-tag=2") + '\0', "refused"},
		{"abc;to-tag=1;from-tag=2;x=\"a\r\n b\"", "refused"},
		{"abc;to-tag=1;from-tag=2;x=\"a\\\r\"", "refused"},
		{std::string("abc;to-tag=1;from-tag=2;x=\"a\\") + '\0' + "\"",
		 "refused"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(c.written, rewritten(c.value));
	}

	// Here the decoded parts are read directly, without the printer between, and early-only stands
	// before the tags to show that its place is free.
	struct pl pl = PL("abc;early-only;to-tag=1;from-tag=2");
	struct replaces rep;
	// The parts mean nothing after a failed decode, so the test stops here in that case.
	ASSERT_EQ(0, replaces_decode(&rep, &pl));
	EXPECT_EQ("abc", text(rep.callid));
	EXPECT_EQ("1", text(rep.to_tag));
	EXPECT_EQ("2", text(rep.from_tag));
	EXPECT_TRUE(rep.early_only);
	EXPECT_EQ(EINVAL, replaces_decode(nullptr, &pl));
	EXPECT_EQ(EINVAL, replaces_decode(&rep, nullptr));
}

/* The Replaces a URI's headers give, or "refused", or "none". */
std::string from_headers(const std::string &headers)
{
	struct pl pl = {headers.data(), headers.size()};
	// Starts as a non-null pointer that must not be read, so the function itself has to set out to
	// null, both on an error and when there is no Replaces.
	char *out = reinterpret_cast<char *>(1);
	const int err = replaces_from_uri_headers(&out, &pl);
	if (err) {
		// Each refusal has to be EBADMSG; another error, such as a lack of memory, fails the test
		// even where the row expects "refused".
		EXPECT_EQ(EBADMSG, err);
		EXPECT_EQ(nullptr, out);
		return "refused";
	}
	// Success with a null out means that the headers are well-formed but hold no Replaces.
	const std::string s = out ? out : "none";
	mem_deref(out);
	return s;
}

// Names match in any case and after unescaping, so "Repl%61ces" counts. One bad header refuses the
// whole part, even beside a good Replaces: an escaped line break in X-Foo is enough.
TEST(ReplacesTest, AUrisHeadersCarryOneReplacesAndNoLine)
{
	// The escaped form of written: %40 is "@", %3B is ";" and %3D is "=".
	const std::string d = "abc%40host%3Bto-tag%3D1%3Bfrom-tag%3D2";
	const std::string written = "abc@host;to-tag=1;from-tag=2";
	const struct {
		std::string headers;
		std::string result;
	} cases[] = {
		{"", "none"},
		{"?", "none"},
		{"?Replaces=" + d, written},
		{"Replaces=" + d, written},
		{"?replaces=" + d, written},
		{"?Repl%61ces=" + d, written},
		{"?Replaces=abc@host;to-tag=1;from-tag=2", written},
		{"?Subject=hello%20there&Replaces=" + d, written},
		{"?Subject=hello%20there", "none"},
		{"?Replaces=" + d + "%3Bearly-only", written + ";early-only"},
		{"?Replaces=" + d + "%0D%0AX-Inj:%201", "refused"},
		{"?Replaces=" + d + "%0AX-Inj:%201", "refused"},
		{"?Replaces=" + d + "%0D", "refused"},
		{"?Replaces=" + d + "%00", "refused"},
		{"?Replaces=abc%0D%0AX:%201%3Bto-tag%3D1%3Bfrom-tag%3D2",
		 "refused"},
		{"?Replaces=" + d + "&Replaces=" + d, "refused"},
		{"?Replaces=" + d + "&REPLACES=" + d, "refused"},
		{"?Replaces=abc%3Bto-tag%3D1", "refused"},
		{"?Replaces=" + d + "%2", "refused"},
		{"?Replaces=" + d + "%zz", "refused"},
		{"?Replaces=" + d + " ", "refused"},
		{"?Replaces=" + d + "\r\n X-Inj: 1", "refused"},
		{"?X-Foo=a%0D%0AX-Inj:%201&Replaces=" + d, "refused"},
		{"?X-Foo%0D%0AX-Inj:%201=a", "refused"},
		{"?Replaces=" + d + "&", "refused"},
		{"?&Replaces=" + d, "refused"},
		{"?Replaces", "refused"},
		{"?=" + d, "refused"},
		{"?Replaces=" + d + "&X=\x80", "refused"},
		{"?Replaces=" + std::string(REPLACES_HEADERS_MAX, 'a'),
		 "refused"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.headers);
		EXPECT_EQ(c.result, from_headers(c.headers));
	}
	// A valid, empty pl, so that the null out is the only cause of EINVAL.
	struct pl none = PL("");
	EXPECT_EQ(EINVAL, replaces_from_uri_headers(nullptr, &none));
}

} // namespace
