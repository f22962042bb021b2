// A long conversation against the local service, whose history comes in
// pages of 500 messages whatever the client asks: paged back, the window
// of held messages slides and reaches the conversation's first message;
// "more" is false only there; the newest come back when asked for again,
// and with a text sent meanwhile. What arrives live while the window is
// back counts and shows in the list. A page too large to take is told,
// once, and not asked for again by itself.
#include "sms_fixture.h"

namespace {

constexpr const char *remote = "+15550104000";
constexpr const char *conv = "sms:15550102000/15550104000";
constexpr int page = 500;
/* Created times: message i of the conversation, 1 the first. */
constexpr int64_t t0 = 1760000000;

std::string history_message(int i)
{
	return "{\"msg_id\":\"h" + std::to_string(i) + "\",\"remote\":\"" +
	       remote + "\",\"direction\":\"" + (i % 2 ? "in" : "out") +
	       "\",\"body\":\"text " + std::to_string(i) +
	       "\",\"status\":\"delivered\",\"created\":" +
	       std::to_string(t0 + i) + ",\"ts_read\":1}";
}

class Window : public SmsFixture {
protected:
	/* A conversation of n messages, paged by the service 500 a page;
	 * the core connected. */
	void start_with(int n)
	{
		for (int i = 1; i <= n; i++)
			service.sms().add_message(box, history_message(i));
		service.sms().mark_read(box, remote);
		service.sms().set_page(page);
		start_connected();
	}
	Json window(const std::string &id = conv)
	{
		return core.command("sms.messages", "\"conversation\":\"" +
				    id + "\"").obj("data");
	}
	/* The window once pred holds, read again at each "sms.changed"
	 * (invalid when it never does). */
	Json window_when(const std::function<bool(const Json &)> &pred,
			 const std::string &id = conv)
	{
		for (;;) {
			const size_t from = core.event_count();
			const Json w = window(id);
			if (pred(w))
				return w;
			if (!wait("sms.changed", from, ms(300000)).valid())
				return Json();
		}
	}
	static std::string first_id(const Json &w)
	{
		return w.obj("messages").obj("0").str("id");
	}
	static std::string last_id(const Json &w)
	{
		const Json m = w.obj("messages");
		return m.obj(std::to_string(m.count() - 1).c_str()).str("id");
	}
	/* Asks for older messages until the window's first message moves;
	 * the window then. */
	Json older(const Json &w)
	{
		const std::string first = first_id(w);
		EXPECT_TRUE(core.command("sms.more", "\"conversation\":\"" +
				std::string(conv) + "\"").boolean("ok"));
		return window_when([&](const Json &x) {
			return first_id(x) != first;
		});
	}
	/* Pages back to the first message: each window on the way. */
	std::vector<Json> to_the_first()
	{
		std::vector<Json> seen;
		Json w = window_when([](const Json &x) {
			return x.obj("messages").count() >= (size_t)page;
		});
		for (int i = 0; i < 20 && w.valid() && w.boolean("more"); i++) {
			seen.push_back(w);
			w = older(w);
		}
		seen.push_back(w);
		return seen;
	}
	Json conv_row()
	{
		for (const Json &c : items(core.command("sms.list").obj("data")
						   .obj("conversations")))
			if (c.str("id") == conv)
				return c;
		return Json();
	}
};

} // namespace

TEST_F(Window, PagedBackALongConversationReachesItsFirstMessage)
{
	start_with(2500);
	const std::vector<Json> seen = to_the_first();
	const Json w = seen.back();
	ASSERT_TRUE(w.valid());
	EXPECT_FALSE(w.boolean("more"));
	EXPECT_EQ("h1", first_id(w)) << "the conversation's first message";
	/* "more" was true on every window before the first message's */
	for (size_t i = 0; i + 1 < seen.size(); i++)
		EXPECT_TRUE(seen[i].boolean("more")) << i;
	EXPECT_EQ(5u, seen.size());
	/* the window holds 2,000 messages in a row at most, and says the
	 * newest were let go */
	const Json m = w.obj("messages");
	EXPECT_LE(m.count(), 2000u);
	EXPECT_GE(m.count(), 1999u);
	for (size_t i = 0; i < m.count(); i++)
		ASSERT_EQ("h" + std::to_string(i + 1),
			  m.obj(std::to_string(i).c_str()).str("id")) << i;
	EXPECT_TRUE(w.boolean("newer"));
	/* the list still shows the conversation's newest message */
	EXPECT_EQ("h2500", conv_row().obj("last").str("id"));
	EXPECT_EQ(t0 + 2500, conv_row().num("last_at"));

	/* back down: the latest page again */
	ASSERT_TRUE(core.command("sms.more", "\"conversation\":\"" +
				 std::string(conv) + "\",\"newer\":true")
			    .boolean("ok"));
	const Json now = window_when([](const Json &x) {
		return !x.boolean("newer");
	});
	ASSERT_TRUE(now.valid());
	EXPECT_EQ("h2500", last_id(now));
	EXPECT_EQ("h2001", first_id(now));
	EXPECT_TRUE(now.boolean("more"));
	const auto asked = service.sms().received(box);
	ASSERT_EQ(6u, asked.size());
	EXPECT_FALSE(Json(asked.back()).has("before_msg_id"));
}

TEST_F(Window, AConversationThatFitsIsHeldWholeAsBefore)
{
	start_with(1500);
	const std::vector<Json> seen = to_the_first();
	const Json w = seen.back();
	ASSERT_TRUE(w.valid());
	EXPECT_EQ(3u, seen.size());
	EXPECT_FALSE(w.boolean("more"));
	EXPECT_FALSE(w.boolean("newer"));
	EXPECT_EQ(1500u, w.obj("messages").count());
	EXPECT_EQ("h1", first_id(w));
	EXPECT_EQ("h1500", last_id(w));
	/* nothing to come back to */
	ASSERT_TRUE(core.command("sms.more", "\"conversation\":\"" +
				 std::string(conv) + "\",\"newer\":true")
			    .boolean("ok"));
	settle("after-newer");
	EXPECT_EQ(3u, service.sms().received(box).size());
}

/* While the window is back, a new text counts, is announced and shows in
 * the list, and waits for the way back; a text sent then brings the
 * newest back at once, with it. */
TEST_F(Window, WhatComesWhileTheWindowIsBackWaitsForTheWayBack)
{
	start_with(2500);
	ASSERT_TRUE(to_the_first().back().boolean("newer"));
	size_t from = core.event_count();
	push("{\"type\":\"msg\",\"msg_id\":\"live1\",\"remote\":\"" +
	     std::string(remote) + "\",\"direction\":\"in\",\"body\":\"now\","
	     "\"created\":" + std::to_string(t0 + 3000) + "}");
	ASSERT_TRUE(event_with("sms.message", "conversation", conv, from)
			    .valid());
	const Json row = conv_row();
	EXPECT_EQ("live1", row.obj("last").str("id"));
	EXPECT_EQ(1, row.num("unread"));
	Json w = window();
	EXPECT_EQ("h1", first_id(w));
	EXPECT_TRUE(w.boolean("newer"));
	EXPECT_LE(w.obj("messages").count(), 2000u);
	EXPECT_FALSE(message_in(conv, "live1").valid())
		<< "not shown after the window's end";

	service.sms().set_send_result("");
	const Json sent = send("\"to\":\"" + std::string(remote) +
			       "\",\"body\":\"back to now\"");
	ASSERT_TRUE(sent.boolean("ok"));
	const std::string id = sent.obj("data").str("id");
	w = window_when([](const Json &x) { return !x.boolean("newer"); });
	ASSERT_TRUE(w.valid());
	EXPECT_EQ(id, last_id(w)) << "the text sent, pending, last";
	EXPECT_TRUE(message_in(conv, "h2500").valid());
	EXPECT_TRUE(w.boolean("more"));
}

/* The page asked for comes in a frame past the channel's cap, then in one
 * past the bounds of JSON: the user is told once, the conversation still
 * has older messages to show, and nothing asks for them again but the
 * user. */
TEST_F(Window, APageTooLargeToTakeIsToldOnce)
{
	service.sms().answer_history(false);
	start_connected();
	const std::string demo = "\"conversation\":\"" +
				 std::string(demo_conv) + "\"";
	Json first = core.command("sms.messages", demo).obj("data");
	ASSERT_TRUE(service.sms().wait_received(box, 1, ms(10000)));
	size_t from = core.event_count();
	const std::string big = "{\"type\":\"msgs-init\",\"remote\":"
				"\"5550103000\",\"msgs\":[{\"body\":\"" +
				std::string(8 * 1024 * 1024, 'x') + "\"}]}";
	ASSERT_TRUE(service.sms().push(box, svc::ws_text(big)));
	const Json told = wait_with("sms.error", "conversation", demo_conv,
				    from, ms(20000));
	ASSERT_TRUE(told.valid());
	EXPECT_EQ("too_large", told.str("code"));
	EXPECT_EQ(box_key, told.str("did"));
	/* not asked again by itself; more to come */
	first = core.command("sms.messages", demo).obj("data");
	EXPECT_TRUE(first.boolean("more"));
	settle("after-big");
	EXPECT_EQ(1u, service.sms().received(box).size());

	/* the user asks: sent again; a page of 70,000 messages refused by
	 * the bounds of JSON is not told twice */
	ASSERT_TRUE(core.command("sms.more", demo).boolean("ok"));
	ASSERT_TRUE(service.sms().wait_received(box, 2, ms(10000)));
	std::string many = "{\"type\":\"msgs-init\",\"remote\":\"5550103000\","
			   "\"msgs\":[";
	for (int i = 0; i < 70000; i++)
		many += i ? ",{}" : "{}";
	ASSERT_TRUE(service.sms().push(box, svc::ws_text(many + "]}")));
	settle("after-many");
	EXPECT_EQ(1u, count_since("sms.error", from));
	EXPECT_TRUE(logged("sms: 15550102000: a frame of 210051 bytes past the "
			   "bounds of JSON passed over", from).valid());
	/* and the next page that fits is taken */
	ASSERT_TRUE(core.command("sms.more", demo).boolean("ok"));
	ASSERT_TRUE(service.sms().wait_received(box, 3, ms(10000)));
	push("{\"type\":\"msgs-init\",\"remote\":\"5550103000\",\"msgs\":[],"
	     "\"has_more\":false}");
	EXPECT_TRUE(window_when([](const Json &w) {
		return !w.boolean("more");
	}, demo_conv).valid());
}

/* A frame too large that no page waited for is told once for the
 * mailbox. */
TEST_F(Window, AFrameTooLargeWithNothingAskedIsToldOnce)
{
	start_connected();
	const size_t from = core.event_count();
	const std::string big = "{\"type\":\"msg\",\"body\":\"" +
				std::string(8 * 1024 * 1024, 'x') + "\"}";
	for (int i = 0; i < 2; i++)
		ASSERT_TRUE(service.sms().push(box, svc::ws_text(big)));
	settle("after-two");
	ASSERT_EQ(1u, count_since("sms.error", from));
	const Json told = wait("sms.error", from);
	EXPECT_EQ(box_key, told.str("did"));
	EXPECT_FALSE(told.has("conversation"));
}
