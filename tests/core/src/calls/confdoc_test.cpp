// The conference-info scan: documents it reads, and truncated or malformed
// bodies that it refuses without reading past their end (each body is
// copied into a buffer of exactly its size, so that the sanitizer trees
// catch any read beyond it).
#include "calls/confdoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Feeds whole, cut and malformed bodies to confdoc_parse and checks its result code and, on
// success, the version and users it found. The parsed fields point into the body's buffer, so
// tests that read them keep a named Body alive, while those expecting EBADMSG can pass a
// temporary. This sample mixes both quote styles and leaves out an entity, a display text and a
// status in turn, to show how gaps are handled.
const std::string doc5 =
	"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	"<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\""
	" entity=\"sip:adhoc-77@h\" state=\"full\" version=\"5\">\n"
	"<users>\n"
	"<user entity=\"sip:adhoc-77@h;leg=1\" state=\"full\">"
	"<display-text>Conference</display-text><endpoint>"
	"<status>connected</status></endpoint></user>\n"
	"<user entity='sip:bob@h'><display-text>Outbound Call</display-text>"
	"</user>\n"
	"<user state=\"full\"><display-text>No entity</display-text></user>\n"
	"<user entity=\"sip:carol@h\"><status>on-hold</status></user>\n"
	"</users>\n</conference-info>\n";

/* A body in a heap buffer of exactly its length, kept while the
 * document that points into it is read. */
struct Body {
	// Only the text is copied, without a terminating null, so a scan relying on one would run off
	// the buffer. An empty text still gets one byte, giving a non-null pointer with length 0; the
	// null pointer is tested separately.
	explicit Body(const std::string &text)
		: buf(new char[text.size() ? text.size() : 1])
	{
		memcpy(buf.get(), text.data(), text.size());
		pl.p = buf.get();
		pl.l = text.size();
	}
	// Sole ownership also rules out copying a Body, which would leave two objects with the same
	// pl.p.
	std::unique_ptr<char[]> buf;
	struct pl pl;
};

int parse(const Body &body, struct confdoc *doc)
{
	return confdoc_parse(doc, &body.pl);
}

// The field has a length but no terminator. A null pointer is replaced before it reaches
// std::string, so a missing field and an empty one both read as "".
std::string str(const struct pl &pl)
{
	return std::string(pl.p ? pl.p : "", pl.l);
}

TEST(ConfDoc, ReadsUsersOfADocument)
{
	struct confdoc doc;
	const Body body(doc5);
	ASSERT_EQ(0, parse(body, &doc));
	EXPECT_EQ(5u, doc.version);
	// Skipping leaves no gap: carol is fourth in the text but lands in users[2].
	ASSERT_EQ(3u, doc.userc) << "the user without an entity is skipped";
	EXPECT_EQ("sip:adhoc-77@h;leg=1", str(doc.users[0].entity));
	EXPECT_EQ("Conference", str(doc.users[0].display));
	EXPECT_EQ("connected", str(doc.users[0].status));
	EXPECT_EQ("sip:bob@h", str(doc.users[1].entity));
	EXPECT_EQ("Outbound Call", str(doc.users[1].display));
	// Bob has no status of his own; the "on-hold" that follows belongs to carol and must not be
	// picked up here.
	EXPECT_EQ("", str(doc.users[1].status));
	EXPECT_EQ("", str(doc.users[2].display));
	EXPECT_EQ("on-hold", str(doc.users[2].status));
}

TEST(ConfDoc, NoVersionIsZeroAndUsersBeyond32AreIgnored)
{
	std::string text = "<conference-info entity=\"x\">";
	// Users u0 to u39 are offered. The surplus is no error: the first 32 are kept, so the last
	// index, 31, holds u31.
	for (int i = 0; i < 40; i++)
		text += "<user entity=\"sip:u" + std::to_string(i) +
			"@h\"></user>";
	text += "</conference-info>";
	struct confdoc doc;
	const Body body(text);
	ASSERT_EQ(0, parse(body, &doc));
	EXPECT_EQ(0u, doc.version);
	ASSERT_EQ(32u, doc.userc);
	EXPECT_EQ("sip:u31@h", str(doc.users[31].entity));
}

TEST(ConfDoc, EveryTruncationIsRefused)
{
	struct confdoc doc;
	const size_t end = doc5.rfind("</conference-info>");
	// The longest cut lacks just the final ">". The loop stops there because the text with the
	// whole closing tag, missing only its newline, is already complete.
	for (size_t n = 0; n < end + strlen("</conference-info>"); n++)
		EXPECT_EQ(EBADMSG, parse(Body(doc5.substr(0, n)), &doc)) << n;
}

TEST(ConfDoc, MalformedBodies)
{
	// One bad part refuses the whole document, even when a complete user precedes an unclosed one.
	// The 20-digit version is too large for 64 bits and has to be refused, not wrapped round.
	const char *bodies[] = {
		"",
		"<conference-info>",
		"<conference-info version=\"5\"",
		"<conference-info version=\"5\"></conference-info",
		"<conference-info version=\"x5\"></conference-info>",
		"<conference-info version=\"99999999999999999999\">"
		"</conference-info>",
		"<conference-info version=\"5></conference-info>",
		"<conference-info version=5></conference-info>.........",
		"<conference-info><user entity=\"a\"></conference-info>",
		"<conference-info><user entity=\"a\"</conference-info>",
		"<conference-info><user entity=\"a></user></conference-info>",
		"<conference-info><user entity=\"a\"></user>"
		"<user entity=\"b\"></conference-info>",
		"</conference-info><conference-info version=\"1\">",
		"<conference-inf version=\"1\"></conference-info>",
		"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
	};
	struct confdoc doc;
	for (const char *b : bodies)
		EXPECT_EQ(EBADMSG, parse(Body(b), &doc)) << b;

	// A null pointer inside the pl and a null pl are separate cases, and each must be refused
	// before anything is read.
	struct pl none = {nullptr, 0};
	EXPECT_EQ(EBADMSG, confdoc_parse(&doc, &none));
	EXPECT_EQ(EBADMSG, confdoc_parse(&doc, nullptr));
}

/* Names inside a user are found only inside it, and not as part of
 * longer names. */
TEST(ConfDoc, TagsAreExact)
{
	// Three traps: "xentity" ends in a wanted name, "display-text-x" begins with one, and the last
	// display-text comes after its user has closed. So the first entity is "sip:a@h", not "no",
	// and both display texts stay empty.
	const std::string text =
		"<conference-info version=\"2\">"
		"<user xentity=\"no\" entity=\"sip:a@h\">"
		"<display-text-x>wrong</display-text-x></user>"
		"<user entity=\"sip:b@h\"></user><display-text>late"
		"</display-text></conference-info>";
	struct confdoc doc;
	const Body body(text);
	ASSERT_EQ(0, parse(body, &doc));
	ASSERT_EQ(2u, doc.userc);
	EXPECT_EQ("sip:a@h", str(doc.users[0].entity));
	EXPECT_EQ("", str(doc.users[0].display));
	EXPECT_EQ("", str(doc.users[1].display));
}

} // namespace
