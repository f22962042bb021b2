// The voicemail indicator's reading of "message-summary" documents.
#include "calls/msgsummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

/* Reads a copy of exactly the body's length: a read past it is caught by
 * the address sanitizer. */
struct msgsummary read_body(const std::string &body,
			    std::string *account = nullptr)
{
	// An empty body still gets one byte of memory, but the length passed on stays 0. The copy has
	// no terminating zero, so the reader must go by the length.
	std::unique_ptr<char[]> copy(new char[body.size() ? body.size() : 1]);
	memcpy(copy.get(), body.data(), body.size());
	struct pl p = {copy.get(), body.size()};
	struct msgsummary doc;
	msgsummary_read(&doc, &p);
	// The account is copied out while the buffer it points into still exists. Without an account
	// line the pointer may be null, which std::string must not be given.
	if (account)
		*account = std::string(doc.message_account.p ? doc.message_account.p : "",
				       doc.message_account.l);
	doc.message_account = pl_null; /* it pointed into the copy */
	return doc;
}

} // namespace

// The lower-case header name and the upper-case YES show that case doesn't matter. "2/8 (1/0)"
// fills the four counts in the order written: 2, 8, 1, 0.
TEST(MessageSummary, CountsWithCrLfOrLf)
{
	for (const char *eol : {"\r\n", "\n"}) {
		const std::string body = std::string("messages-waiting: YES") +
					 eol + "Message-Account: sip:*97@x" +
					 eol + "Voice-Message: 2/8 (1/0)" + eol;
		std::string account;
		const struct msgsummary d = read_body(body, &account);
		EXPECT_TRUE(d.has_waiting);
		EXPECT_TRUE(d.waiting);
		EXPECT_EQ("sip:*97@x", account);
		EXPECT_EQ(2u, d.counts[0]);
		EXPECT_EQ(8u, d.counts[1]);
		EXPECT_EQ(1u, d.counts[2]);
		EXPECT_EQ(0u, d.counts[3]);
	}
}

TEST(MessageSummary, TruncatedAndMalformedBodies)
{
	const std::string full = "Messages-Waiting: yes\r\n"
				 "Voice-Message: 12/34 (5/6)\r\n";
	// Every prefix is read, from the empty one to the full text. The results are ignored, as the
	// point is that no cut makes the reader run past the end.
	for (size_t n = 0; n <= full.size(); n++)
		(void)read_body(full.substr(0, n));

	// A pair of counts is taken whole or not at all: "2/" leaves 0 and 0, and "2/8 (1/0" without
	// its closing bracket keeps 2 and 8 but drops the second pair. A number too large for 32 bits
	// becomes UINT32_MAX. The colon alone makes has_waiting true, even with no value after it.
	const struct {
		const char *body;
		bool has_waiting;
		uint32_t counts[4];
	} cases[] = {
		{"", false, {0, 0, 0, 0}},
		{"Voice-Message: 2/8", false, {2, 8, 0, 0}},
		{"Messages-Waiting", false, {0, 0, 0, 0}},
		{"Messages-Waiting:", true, {0, 0, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: 2/", true, {0, 0, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: /8", true, {0, 0, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: 2/8 (1/", true,
		 {2, 8, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: 2/8 (1/0", true,
		 {2, 8, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: 2/8 (", true,
		 {2, 8, 0, 0}},
		{"Messages-Waiting: yes\nVoice-Message: 99999999999/1", true,
		 {UINT32_MAX, 1, 0, 0}},
		{"\r\n\r\n::\n:", false, {0, 0, 0, 0}},
	};
	for (const auto &c : cases) {
		const struct msgsummary d = read_body(c.body);
		EXPECT_EQ(c.has_waiting, d.has_waiting) << c.body;
		EXPECT_EQ(0, memcmp(c.counts, d.counts, sizeof(d.counts)))
			<< c.body;
	}
}
