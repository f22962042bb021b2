// SIP messages as the stack decodes them: a header continued on a line
// that starts with a blank is one value with no line break in it; a
// control character in the head other than HTAB and the line ends (a NUL,
// a CR that ends no line, ESC, VT, DEL, ...) refuses the message; the body
// is read as it came.
#include <gtest/gtest.h>

#include "compat.h"

#include <string>

namespace {

const std::string start = "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\n"
			  "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
			  "From: <sip:bob@127.0.0.1>;tag=1\r\n"
			  "To: <sip:alice@127.0.0.1>\r\n"
			  "CSeq: 1 OPTIONS\r\n";

struct Decoded {
	int err = 0;
	std::string callid;
	std::string xhdr;
	std::string body;
};

Decoded decode(const std::string &text)
{
	Decoded d;
	struct mbuf *mb = mbuf_alloc(text.size() + 1);
	EXPECT_EQ(0, mbuf_write_mem(mb, (const uint8_t *)text.data(),
				    text.size()));
	mb->pos = 0;
	struct sip_msg *msg = nullptr;
	d.err = sip_msg_decode(&msg, mb);
	if (!d.err) {
		d.callid.assign(msg->callid.p, msg->callid.l);
		const struct sip_hdr *h = sip_msg_xhdr(msg, "X-Note");
		if (h)
			d.xhdr.assign(h->val.p, h->val.l);
		d.body.assign((const char *)mbuf_buf(msg->mb),
			      mbuf_get_left(msg->mb));
	}
	mem_deref(msg);
	mem_deref(mb);
	return d;
}

TEST(SipFoldTest, AContinuedHeaderIsOneValueWithoutALineBreak)
{
	const std::string body = "line one\r\n continued?\r\n";
	const struct {
		const char *name;
		std::string head;
		const char *callid;
		const char *xhdr;
	} cases[] = {
		{"plain", "Call-ID: c1\r\nX-Note: a b\r\n", "c1", "a b"},
		{"a blank", "Call-ID: c1\r\nX-Note: a\r\n b\r\n", "c1",
		 "a   b"},
		{"a tab", "Call-ID: c1\r\nX-Note: a\r\n\tb\r\n", "c1", "a  \tb"},
		{"twice", "Call-ID: c1\r\n c2\r\n c3\r\nX-Note: x\r\n",
		 "c1   c2   c3", "x"},
		{"a line of blanks", "Call-ID: c1\r\nX-Note: a\r\n \r\n", "c1",
		 "a"},
		{"bare LF", "Call-ID: c1\nX-Note: a\n b\n", "c1", "a  b"},
		{"header lines after a folded one",
		 "X-Note: a\r\n X-Inj: 1\r\nCall-ID: c1\r\n", "c1",
		 "a   X-Inj: 1"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string msg = start + c.head + "Content-Length: " +
			std::to_string(body.size()) + "\r\n\r\n" + body;
		const Decoded d = decode(msg);
		ASSERT_EQ(0, d.err);
		EXPECT_EQ(c.callid, d.callid);
		EXPECT_EQ(c.xhdr, d.xhdr);
		EXPECT_EQ(body, d.body);
	}
}

TEST(SipFoldTest, AControlCharacterInTheHeadRefusesTheMessage)
{
	const std::string end = "Content-Length: 0\r\n\r\n";
	const struct {
		const char *name;
		std::string head;
	} refused[] = {
		{"a NUL",
		 std::string("Call-ID: c1\r\nX-Note: a") + '\0' + "b\r\n"},
		{"a lone CR", "Call-ID: c1\r\nX-Note: a\rX-Inj: 1\r\n"},
		{"a lone CR in the Call-ID", "Call-ID: c1\rc2\r\n"},
		{"an ESC in a Contact", "Call-ID: c1\r\nContact: "
		 "<sip:bob@127.0.0.1;x=\x1b[2J>\r\n"},
		{"a VT in a Contact", "Call-ID: c1\r\nContact: "
		 "<sip:bob\x0b@127.0.0.1>\r\n"},
		{"a DEL in a Record-Route", "Call-ID: c1\r\nRecord-Route: "
		 "<sip:127.0.0.1;lr\x7f>\r\n"},
		{"a BEL in a Record-Route", "Call-ID: c1\r\nRecord-Route: "
		 "<sip:127.0.0.1;lr>;x=\a\r\n"},
		{"a form feed in a display name", "Call-ID: c1\r\nContact: "
		 "\"B\\\fb\" <sip:bob@127.0.0.1>\r\n"},
		{"a unit separator in the Call-ID", "Call-ID: c\x1f" "1\r\n"},
	};
	for (const auto &c : refused) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(EBADMSG, decode(start + c.head + end).err);
	}
	/* In a status line too, and before the start line. */
	EXPECT_EQ(EBADMSG, decode("SIP/2.0 200 O\rK\r\n" + start.substr(
		start.find("Via")) + "Call-ID: c1\r\n" + end).err);
	EXPECT_EQ(EBADMSG, decode("\r" + start + "Call-ID: c1\r\n" + end).err);

	/* A body may hold them, a head HTAB. */
	const std::string body("a\rb\0c\x1b", 6);
	const Decoded d = decode(start + "Call-ID:\tc1\r\nContent-Length: 6"
				 "\r\n\r\n" + body);
	ASSERT_EQ(0, d.err);
	EXPECT_EQ("c1", d.callid);
	EXPECT_EQ(body, d.body);
	/* A head that has not all come is left for more. */
	EXPECT_EQ(ENODATA, decode(start + "Call-ID: c1\r\n").err);
}

} // namespace
