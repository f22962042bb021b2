// The WebSocket reader on byte streams made by hand: messages come whole
// whatever the split of the stream, control frames pass between
// fragments, binary messages go unread and messages over the cap are
// told dropped.
#include "services/net/wsframe.h"
#include "collected_log.h"
#include "ws_frames.h"

#include "log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Got {
	std::vector<std::pair<int, std::string>> items;
};

bool on_item(uint8_t opcode, const uint8_t *data, size_t len, void *arg)
{
	((Got *)arg)->items.emplace_back(opcode,
					 std::string((const char *)data, len));
	return true;
}

/* Feeds the stream in pieces cut at the given offsets. */
int feed_cut(struct ws_reader *r, const std::string &s,
	     const std::vector<size_t> &cuts, Got *got)
{
	size_t at = 0;
	for (size_t i = 0; i <= cuts.size(); i++) {
		const size_t end = i < cuts.size() ? cuts[i] : s.size();
		const int err = ws_reader_feed(r, (const uint8_t *)s.data() + at,
					       end - at, on_item, got);
		if (err)
			return err;
		at = end;
	}
	return 0;
}

using svc::ws_frame;

/* A text message over three frames with a ping between them, a binary
 * message, then a short and a 70000-byte text (16- and 64-bit lengths). */
std::string mixed_stream()
{
	return ws_frame(svc::WS_OP_TEXT, "{\"type\":", false) +
	       ws_frame(svc::WS_OP_PING, "p1") +
	       ws_frame(svc::WS_OP_CONT, "\"msg\",", false) +
	       ws_frame(svc::WS_OP_CONT, "\"body\":\"hi\"}", true) +
	       ws_frame(svc::WS_OP_BINARY, "\x01\x02\x03", false) +
	       ws_frame(svc::WS_OP_CONT, "\x04", true) +
	       ws_frame(svc::WS_OP_TEXT, "short") +
	       ws_frame(svc::WS_OP_TEXT, std::string(300, 'm')) +
	       ws_frame(svc::WS_OP_TEXT, std::string(70000, 'x'));
}

const std::vector<std::pair<int, std::string>> mixed_expected = {
	{WS_PING, "p1"},
	{WS_TEXT, "{\"type\":\"msg\",\"body\":\"hi\"}"},
	{WS_TEXT, "short"},
	{WS_TEXT, std::string(300, 'm')},
	{WS_TEXT, std::string(70000, 'x')},
};

} // namespace

TEST(WsReader, DecodesEachMessageOnceWhereverTheStreamIsSplit)
{
	const std::string s = mixed_stream();
	/* every single cut point (the first 400 bytes hold every header) */
	for (size_t cut = 1; cut < 400; cut++) {
		struct ws_reader r;
		ws_reader_init(&r, WS_CONTROL_MAX * 1000);
		Got got;
		ASSERT_EQ(0, feed_cut(&r, s, {cut}, &got)) << cut;
		EXPECT_EQ(mixed_expected, got.items) << "cut at " << cut;
		ws_reader_reset(&r);
	}
	/* and one byte at a time */
	struct ws_reader r;
	ws_reader_init(&r, WS_CONTROL_MAX * 1000);
	Got got;
	for (size_t i = 0; i < s.size(); i++)
		ASSERT_EQ(0, ws_reader_feed(&r, (const uint8_t *)s.data() + i, 1,
					    on_item, &got));
	EXPECT_EQ(mixed_expected, got.items);
	ws_reader_reset(&r);
}

TEST(WsReader, DropsAMessageOverTheCapWithALogLineWithoutBufferingIt)
{
	struct log lh = {};
	lh.h = collect_log;
	log_register_handler(&lh);
	const size_t cap = 8 * 1024 * 1024;
	struct ws_reader r;
	ws_reader_init(&r, cap);
	Got got;
	/* 8 MiB - 10 bytes so far, then a fragment that passes the cap,
	 * then the message's last fragment; the next message is read */
	const std::string first = ws_frame(svc::WS_OP_TEXT,
					   std::string(cap - 10, 'a'), false);
	ASSERT_EQ(0, feed_cut(&r, first, {}, &got));
	const std::string over = ws_frame(svc::WS_OP_CONT, std::string(11, 'b'),
					  false);
	ASSERT_EQ(0, feed_cut(&r, over, {}, &got));
	EXPECT_EQ(nullptr, r.text) << "the partial message was dropped";
	const std::string tail = ws_frame(svc::WS_OP_CONT,
					  std::string(4096, 'c'), true) +
				 ws_frame(svc::WS_OP_TEXT, "{\"after\":1}");
	ASSERT_EQ(0, feed_cut(&r, tail, {}, &got));
	/* told once, when the cap was passed */
	const std::vector<std::pair<int, std::string>> told = {
		{WS_DROPPED, ""}, {WS_TEXT, "{\"after\":1}"}};
	EXPECT_EQ(told, got.items);
	EXPECT_EQ(1u, r.dropped);

	/* a single frame announcing more than the cap is never buffered */
	std::string huge_hdr = "\x81\x7f";
	const uint64_t len = cap + 1;
	for (int i = 7; i >= 0; i--)
		huge_hdr += (char)(len >> (8 * i));
	ASSERT_EQ(0, feed_cut(&r, huge_hdr + std::string(65536, 'z'), {},
			      &got));
	EXPECT_EQ(nullptr, r.text);
	EXPECT_EQ(2u, r.dropped);
	ASSERT_EQ(3u, got.items.size());
	EXPECT_EQ(WS_DROPPED, got.items[2].first);
	ws_reader_reset(&r);
	log_unregister_handler(&lh);

	std::lock_guard<std::mutex> g(log_lock);
	size_t lines = 0;
	for (const std::string &l : log_lines)
		lines += l.find("websock: a message over 8388608 bytes dropped") !=
			 std::string::npos;
	EXPECT_EQ(2u, lines);
}

TEST(WsReader, RefusesWhatNoServerMaySend)
{
	const struct {
		const char *what;
		std::string bytes;
	} cases[] = {
		{"a masked frame", std::string("\x81\x82\x01\x02\x03\x04\x60\x6b", 8)},
		{"a continuation without a message",
		 ws_frame(svc::WS_OP_CONT, "x")},
		{"a new message inside one",
		 ws_frame(svc::WS_OP_TEXT, "a", false) + ws_frame(svc::WS_OP_TEXT, "b")},
		{"a reserved bit", std::string("\xc1\x01x", 3)},
		{"an unknown opcode", std::string("\x83\x01x", 3)},
		{"a fragmented ping", std::string("\x09\x01x", 3)},
		{"a control frame over 125 bytes",
		 ws_frame(svc::WS_OP_PING, std::string(126, 'p'))},
		{"a length with its top bit", std::string("\x81\x7f\x80\0\0\0\0\0\0\0", 10)},
	};
	for (const auto &c : cases) {
		struct ws_reader r;
		ws_reader_init(&r, 1024);
		Got got;
		EXPECT_EQ(EBADMSG, feed_cut(&r, c.bytes, {}, &got)) << c.what;
		EXPECT_TRUE(got.items.empty()) << c.what;
		ws_reader_reset(&r);
	}
}

TEST(WsFrame, EncodesMaskedFramesAServerReads)
{
	const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
	for (const size_t len : {size_t(0), size_t(125), size_t(126),
				 size_t(65535), size_t(65536)}) {
		const std::string payload(len, 'q');
		struct mbuf *mb = mbuf_alloc(len + WS_HDR_MAX);
		ASSERT_EQ(0, ws_frame_encode(mb, WS_TEXT, true,
					     (const uint8_t *)payload.data(),
					     len, mask));
		std::string wire((const char *)mb->buf, mb->end);
		mem_deref(mb);
		svc::WsFrame f;
		ASSERT_TRUE(svc::ws_take_frame(wire, f)) << len;
		EXPECT_TRUE(f.masked);
		EXPECT_TRUE(f.fin);
		EXPECT_EQ(svc::WS_OP_TEXT, f.opcode);
		EXPECT_EQ(payload, f.payload) << len;
		EXPECT_TRUE(wire.empty());
	}
}
