// The SMS client against the local service over HTTPS and WSS on
// loopback: the mailbox list, the live channels with their tickets and
// back-off, what the frames do, the commands' checks and sign-out.
#include "../net/refused_frame.h"
#include "sms_fixture.h"

#include <set>

namespace {

using svc::ws_frame;

// The tests run a core from SmsFixture against the local service and judge it by its events, its
// command replies and what the service recorded. The service is told first what to offer or refuse
// (mailboxes, stored messages, scripted answers, frames on connect), then the core starts and the
// test sends commands or pushes frames. Where only later events may count, the event index is
// taken before the action, so that an earlier event of the same name cannot satisfy a wait. Where
// nothing may happen, a later frame or event that is sure to be announced is awaited before the
// count is read. Back-off tests shorten the named timers and compare the delays the core asked
// for.
class Sms : public SmsFixture {};

} // namespace

TEST_F(Sms, FetchesTheMailboxesOpensTheirChannelsAndListsTheConversations)
{
	// Three entries give two channels: the one without digits has no key and is left out, which is
	// why connected() below waits for 2. The numbers are reduced to digits, and only a ten-digit
	// one gets a leading 1: (555) 010-2000 becomes 15550102000, while +44 20 7946 0000 stays
	// 442079460000.
	service.sms().set_mailboxes(
		"[{\"did\":\"(555) 010-2000\",\"label\":\"Front desk\","
		"\"tenant_name\":\"Acme\",\"perms\":[\"read\",\"send\"]},"
		"{\"did\":\"no digits\"},"
		"{\"did\":\"+44 20 7946 0000\",\"perms\":[\"read\"]}]");
	// The message is stored under the mailbox as the service spells it. The fraction in created is
	// there to be cut off: 1767000000.75 must read as 1767000000 in last_at.
	service.sms().add_message("(555) 010-2000",
		"{\"msg_id\":\"d1\",\"remote\":\"+1 555 010 3000\","
		"\"direction\":\"in\",\"body\":\"Open on Sunday?\","
		"\"status\":\"delivered\",\"created\":1767000000.75}");
	start_signed_in();
	const Json st = connected(2);
	ASSERT_TRUE(st.valid());
	EXPECT_TRUE(st.boolean("enabled"));
	const Json a = st.obj("mailboxes").obj("0");
	EXPECT_EQ(box_key, a.str("did")) << "ten digits get their 1";
	EXPECT_EQ("Front desk", a.str("label"));
	EXPECT_EQ("Acme", a.str("company"));
	// Sending follows from "send" among the perms; the second mailbox has only "read" and must
	// report false. Its absent tenant_name reads as an empty company.
	EXPECT_TRUE(a.boolean("can_send"));
	const Json b = st.obj("mailboxes").obj("1");
	EXPECT_EQ("442079460000", b.str("did"));
	EXPECT_EQ("", b.str("company"));
	EXPECT_FALSE(b.boolean("can_send"));

	/* the mailbox list and tickets go with the user's access token */
	const auto fetches = service.routes().requests("GET", "/api/v1/sms/mailboxes");
	// One fetch serves both mailboxes, and opening their channels does not repeat it.
	ASSERT_EQ(1u, fetches.size());
	// substr(7) drops the "Bearer " prefix and leaves the bare token.
	EXPECT_TRUE(service.identity().access_ok(
		fetches[0].header("Authorization").substr(7)));
	EXPECT_EQ("Sulvan Ilo/0.1.92", fetches[0].header("User-Agent"));
	const auto tickets = service.routes().requests(
		"POST", "/api/v1/sms/mailboxes/*/ws-ticket");
	ASSERT_EQ(2u, tickets.size());
	// The tickets may be asked for in either order, so both paths are joined and searched. The
	// path must carry the number as the service wrote it, percent-encoded, and not the digits-only
	// key.
	std::string paths = tickets[0].path + " " + tickets[1].path;
	EXPECT_NE(std::string::npos, paths.find(
		"/api/v1/sms/mailboxes/%28555%29%20010-2000/ws-ticket")) << paths;
	// The POST has no body, yet it must state a length of zero and must not claim a content type.
	EXPECT_EQ("0", tickets[0].header("Content-Length"));
	EXPECT_FALSE(tickets[0].has_header("Content-Type"));
	EXPECT_TRUE(service.identity().access_ok(
		tickets[0].header("Authorization").substr(7)));

	// A connected channel does not mean its conversations have been read yet, so the list is
	// polled. The second mailbox has no messages and adds no conversation.
	const Json list = list_when([](const Json &l) {
		return l.obj("conversations").count() == 1;
	});
	ASSERT_TRUE(list.valid());
	EXPECT_EQ(1, list.num("unread"));
	const Json c = list.obj("conversations").obj("0");
	EXPECT_EQ(demo_conv, c.str("id"));
	EXPECT_EQ(box_key, c.str("did"));
	EXPECT_EQ("15550103000", c.str("remote"));
	EXPECT_EQ(1767000000, c.num("last_at"));
	EXPECT_EQ("Open on Sunday?", c.obj("last").str("body"));
	EXPECT_EQ("d1", c.obj("last").str("id"));
	EXPECT_FALSE(c.obj("last").boolean("out"));
}

// Each refused case must leave no trace, neither a frame at the service nor a conversation in the
// list; then one text at the limit goes through.
TEST_F(Sms, TheSendCommandChecksItsArguments)
{
	start_connected();
	// The demo conversation must be in the list before the refusals start, or the count of 1 after
	// them could be read too early.
	ASSERT_TRUE(list_when([](const Json &l) {
		return l.obj("conversations").count() == 1;
	}).valid());
	const std::string one = file("one.jpg", 10);
	// Two of these make 12,000,000 bytes, which is refused as too_large.
	const std::string six_mb = file("six.png", 6000000);
	const std::string doc = file("letter.docx", 10);
	const std::string empty = file("empty.png", 0);
	// The same ten-byte file six times is only 60 bytes, so it is the number of files that gets
	// this case refused, not their size.
	std::string six;
	for (int i = 0; i < 6; i++)
		six += std::string(i ? "," : "") + "{\"path\":\"" + one + "\"}";
	const std::string to = "\"to\":\"+1 (555) 010-3000\",";
	// The body limit is tested from both sides: 1601 bytes fail here and 1600 pass below. A file
	// is judged by the "name" given with it too: one.jpg sent as a.exe is unsupported. An empty
	// file, a missing one, a directory and a bare string in place of an object are all "invalid".
	struct Case {
		std::string args;
		const char *error;
	} cases[] = {
		{to + "\"body\":\"" + std::string(1601, 'a') + "\"", "invalid"},
		{to + "\"body\":\"\"", "invalid"},
		{"\"to\":\"12345\",\"body\":\"x\"", "invalid"},
		{"\"to\":\"no number\",\"body\":\"x\"", "invalid"},
		{to + "\"files\":[" + six + "]", "too_large"},
		{to + "\"files\":[{\"path\":\"" + six_mb + "\"},{\"path\":\"" +
		 six_mb + "\"}]", "too_large"},
		{to + "\"files\":[{\"path\":\"" + doc + "\"}]", "unsupported_type"},
		{to + "\"files\":[{\"path\":\"" + one + "\",\"name\":\"a.exe\"}]",
		 "unsupported_type"},
		{to + "\"files\":[{\"path\":\"" + empty + "\"}]", "invalid"},
		{to + "\"files\":[{\"path\":\"" + dir.file("none.png") + "\"}]",
		 "invalid"},
		{to + "\"files\":[{\"path\":\"" + dir.path() + "\"}]", "invalid"},
		{to + "\"files\":[\"" + one + "\"]", "invalid"},
		{to + "\"body\":\"x\",\"from\":\"+1 555 999 0000\"", "not_found"},
	};
	for (const Case &c : cases) {
		const Json r = send(c.args);
		// Only the first 120 characters of the arguments are printed, so that a failure does not
		// fill the log with the 1601-byte body.
		EXPECT_FALSE(r.boolean("ok")) << c.args.substr(0, 120);
		EXPECT_EQ(c.error, r.str("error")) << c.args.substr(0, 120);
	}
	EXPECT_TRUE(service.sms().received(box).empty()) << "nothing went out";
	EXPECT_EQ(1u, core.command("sms.list").obj("data")
			      .obj("conversations").count())
		<< "only the demo conversation";

	/* 1600 bytes pass, the destination written any way is its key */
	const Json ok = send(to + "\"body\":\"" + std::string(1600, 'a') + "\"");
	ASSERT_TRUE(ok.boolean("ok")) << ok.text();
	EXPECT_EQ(demo_conv, ok.obj("data").str("conversation"));
	const std::string id = ok.obj("data").str("id");
	// The id is a random (version 4) UUID in text form: 36 characters, the version digit at index
	// 14, and at index 19 the variant, one of 8, 9, a or b.
	ASSERT_EQ(36u, id.size());
	EXPECT_EQ('4', id[14]);
	EXPECT_NE(std::string::npos, std::string("89ab").find(id[19]));
	ASSERT_TRUE(service.sms().wait_received(box, 1, ms(10000)));
	const Json frame(service.sms().received(box).at(0));
	EXPECT_EQ("send", frame.str("action"));
	EXPECT_EQ("15550103000", frame.str("dst"));
	// The frame carries the id the command returned; the service's copy of the message is later
	// matched to the pending one by it.
	EXPECT_EQ(id, frame.str("client_uuid"));
}

// With nobody signed in both sends fail, and the error tells which check came first: the
// three-digit number gives "invalid", the good one gets as far as "signed_out".
TEST_F(Sms, ABadDestinationIsCheckedBeforeTheMailbox)
{
	start_signed_in(false);
	const Json bad = send("\"to\":\"555\",\"body\":\"hello\"");
	EXPECT_EQ("invalid", bad.str("error"));
	const Json good = send("\"to\":\"+1 555 010 3000\",\"body\":\"hello\"");
	EXPECT_EQ("signed_out", good.str("error"));
	EXPECT_FALSE(core.command("sms.state").obj("data").boolean("enabled"));
}

// A mailbox that may only be read still gets its channel, so start_connected() succeeds and the
// refusal comes from the permission, not from a missing connection.
TEST_F(Sms, WithoutASendingMailboxASignedInUserIsNotAllowed)
{
	service.sms().set_mailboxes("[{\"did\":\"+15550102000\","
				    "\"perms\":[\"read\"]}]");
	start_connected();
	EXPECT_EQ("not_allowed",
		  send("\"to\":\"+1 555 010 3000\",\"body\":\"x\"").str("error"));
}

TEST_F(Sms, TicketsBackOffFromOneSecondTo60AndAConnectionResetsIt)
{
	// The eight waits add up to 183 seconds, longer than connected() waits in all, so the timer is
	// shortened. The delays compared below are still the full ones.
	clock.shorten("sms.reconnect");
	service.routes().script("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
				{503, "{}"}, 8);
	start_signed_in();
	ASSERT_TRUE(connected().valid());
	// One delay for each of the eight scripted refusals: it doubles from 1000 to 32000, and the
	// next step, 64000, is held at 60000.
	EXPECT_EQ((std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 32000,
					 60000, 60000}),
		  clock.delays("sms.reconnect"));
	/* the connection resets it: a loss soon after waits one second */
	const size_t from = core.event_count();
	// Index 8 is the ninth delay, the first after the loss. Without the reset it would be 60000
	// again.
	service.sms().close_all();
	ASSERT_TRUE(connected(1, from).valid());
	EXPECT_EQ(1000u, clock.delays("sms.reconnect").at(8));
	EXPECT_TRUE(logged("sms: 15550102000 closed", from).valid());
}

/* The server accepts the channel and breaks it at once, with a frame the
 * client must refuse (a server's frame is never masked): the channel is
 * tried again after the same back-off as a refused ticket, not every
 * second. */
TEST_F(Sms, AChannelBrokenAtOnceBacksOffAsARefusedOne)
{
	clock.shorten("sms.reconnect");
	service.sms().set_on_connect(box,
				     {masked_text_frame("{\"type\":\"msg\"}")});
	start_signed_in();
	// A fourth connection means three waits have passed between them. A fourth delay may already
	// be recorded by the time they are read, so at least three are required and only the first
	// three compared.
	ASSERT_TRUE(service.sms().wait_made(4, ms(300000)));
	std::vector<uint64_t> delays = clock.delays("sms.reconnect");
	ASSERT_LE(3u, delays.size());
	delays.resize(3);
	EXPECT_EQ((std::vector<uint64_t>{1000, 2000, 4000}), delays);
	EXPECT_TRUE(logged("websock: 127.0.0.1: bad frame from the server",
			   0).valid());
}

/* A mailbox whose channel is down tells why: its ticket refused, then
 * the service gone. */
TEST_F(Sms, AChannelThatIsDownTellsWhy)
{
	/* (the channel tries again a second later: the state is told first) */
	service.routes().script("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
				{503, "{}"}, 1);
	// Waits for a state in which the first mailbox is listed, not connected and gives exactly this
	// reason. The valid() check passes over states that list no mailbox yet.
	auto down = [&](const std::string &why, size_t from) {
		return core.wait_for([&](const Json &e) {
			const Json mailbox = e.obj("mailboxes").obj("0");
			return e.str("ev") == "sms.state" && mailbox.valid() &&
			       !mailbox.boolean("connected") &&
			       mailbox.str("error") == why;
		}, ms(20000), from).valid();
	};
	start_signed_in();
	EXPECT_TRUE(down("refused", 0));
	const Json up = connected();
	ASSERT_TRUE(up.valid());
	// The reason goes away with the connection: the member is absent, not empty.
	EXPECT_FALSE(up.obj("mailboxes").obj("0").has("error"));
	const size_t from = core.event_count();
	service.stop();
	EXPECT_TRUE(down("unreachable", from));
}

// A 404 means more than a refused ticket: the mailbox list itself may be out of date, so it is
// fetched again. Only the first ticket request gets the 404, and the channel then connects as
// usual.
TEST_F(Sms, ATicket404RefetchesTheMailboxesAfterASecond)
{
	clock.shorten("sms.reconnect");
	clock.shorten("sms.fetch", 1000);
	service.routes().script("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
				{404, "{\"error\":{\"code\":\"not_found\"}}"}, 1);
	start_signed_in();
	ASSERT_TRUE(connected().valid());
	ASSERT_TRUE(service.routes().wait("GET", "/api/v1/sms/mailboxes", 2,
					  ms(15000)));
	const auto fetches = clock.delays("sms.fetch");
	// The fetch at the start is asked for without delay, the one after the 404 with 1000 ms. A
	// third would mean that the 404 was acted on twice.
	ASSERT_EQ(2u, fetches.size());
	EXPECT_EQ(0u, fetches[0]);
	EXPECT_EQ(1000u, fetches[1]);
}

TEST_F(Sms, FramesAreDecodedWholeBinaryIgnoredOversizedDropped)
{
	// This text is sent in three fragments, cut after 20 and 60 bytes, with a ping between the
	// first two; WebSocket allows control frames inside a fragmented message. The ping must be
	// answered without disturbing the text being put together.
	const std::string init =
		"{\"type\":\"convo-init\",\"msg_id\":\"m1\",\"remote\":\"5550104000\","
		"\"direction\":\"in\",\"body\":\"split\",\"created\":1767000100,"
		"\"new_msgs\":3}";
	// A valid announcement, but sent in a binary frame: if it were read, it would show up as a
	// second conversation.
	const std::string binary_init =
		"{\"type\":\"convo-init\",\"msg_id\":\"m2\",\"remote\":\"5550105000\","
		"\"direction\":\"in\",\"body\":\"bin\",\"created\":1767000200}";
	service.sms().set_on_connect(box, {
		ws_frame(svc::WS_OP_TEXT, init.substr(0, 20), false),
		ws_frame(svc::WS_OP_PING, "k"),
		ws_frame(svc::WS_OP_CONT, init.substr(20, 40), false),
		ws_frame(svc::WS_OP_CONT, init.substr(60), true),
		ws_frame(svc::WS_OP_BINARY, binary_init),
		svc::ws_text("not json"),
		svc::ws_text("{\"type\":\"unknown\"}"),
	});
	start_connected();
	const Json l = list_when([](const Json &x) {
		return x.obj("conversations").count() >= 1;
	});
	ASSERT_TRUE(l.valid());
	// Only the fragmented text made a conversation; the binary frame, the text that is not JSON
	// and the unknown type left nothing behind.
	ASSERT_EQ(1u, l.obj("conversations").count()) << l.text();
	EXPECT_EQ("sms:15550102000/15550104000",
		  l.obj("conversations").obj("0").str("id"));
	EXPECT_EQ(3, l.num("unread"));
	/* the interface hears of it (changes are told together, so the
	 * events do not count the frames) */
	EXPECT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "sms.changed" && e.num("unread") == 3;
	}, ms(5000)).valid());
	EXPECT_TRUE(service.sms().wait_control("pong:k", ms(5000)));

	/* a message over 8 MiB: dropped with a log line; the channel goes on */
	const size_t from = core.event_count();
	// 8388608 bytes, the figure in the log line. The first fragment stays below it, with 22 bytes
	// of JSON and cap - 100 of body, or cap - 78; the second adds 200 and takes the message over.
	// The limit therefore has to hold for the sum of the fragments, not for each one.
	const size_t cap = 8 * 1024 * 1024;
	ASSERT_TRUE(service.sms().push(box, ws_frame(svc::WS_OP_TEXT,
		"{\"type\":\"msg\",\"body\":\"" + std::string(cap - 100, 'a'), false)));
	ASSERT_TRUE(service.sms().push(box, ws_frame(svc::WS_OP_CONT,
		std::string(200, 'b'), false)));
	// The closing fragment ends the oversized message. It must be swallowed with the rest, so that
	// the next frame starts a new message.
	ASSERT_TRUE(service.sms().push(box, ws_frame(svc::WS_OP_CONT, "\"}")));
	push("{\"type\":\"msg\",\"msg_id\":\"m3\",\"remote\":\"5550104000\","
	     "\"direction\":\"in\",\"body\":\"after\",\"created\":1767000300}");
	EXPECT_TRUE(logged("websock: a message over 8388608 bytes dropped",
			   from).valid());
	const Json after = event_with("sms.message", "conversation",
				      "sms:15550102000/15550104000", from);
	ASSERT_TRUE(after.valid());
	EXPECT_EQ("after", after.obj("message").str("body"));
	// The only message told is the one sent after the dropped one.
	EXPECT_EQ(1u, count_since("sms.message", from));
}

// One conversation is followed through a new message, its duplicate, a read-ack and a text sent
// from here, with the unread count and the events checked on the way.
TEST_F(Sms, LiveMessagesCountOnceAndReplaceThePendingCopy)
{
	start_connected();
	const std::string msg =
		"{\"type\":\"msg\",\"msg_id\":\"n1\",\"remote\":\"+15550103000\","
		"\"direction\":\"in\",\"body\":\"new\",\"created\":1767000500}";
	size_t from = core.event_count();
	push(msg);
	ASSERT_TRUE(event_with("sms.message", "conversation", demo_conv, from)
			    .valid());
	ASSERT_TRUE(wait("sms.changed", from).valid());
	// The demo message was unread already, and the new one makes two.
	EXPECT_EQ(2, core.command("sms.list").obj("data").num("unread"));
	from = core.event_count();
	// The duplicate goes out before the read-ack on the same channel, so once unread is told as 0
	// the duplicate has been handled too, and the count of events below can be trusted to include
	// it.
	push(msg);
	push("{\"type\":\"read-ack\",\"remote\":\"5550103000\","
	     "\"unread_remaining\":0}");
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		// The has() check keeps an event without the member from passing for an unread count of
		// zero.
		return e.str("ev") == "sms.changed" && e.has("unread") &&
		       e.num("unread") == 0;
	}, ms(10000), from).valid());
	EXPECT_EQ(0u, count_since("sms.message", from));
	EXPECT_EQ(0, core.command("sms.list").obj("data").num("unread"));

	/* a text sent here: pending, then the service's copy in its place */
	service.sms().set_send_result("");
	const Json r = send("\"to\":\"5550103000\",\"body\":\"on my way\"");
	ASSERT_TRUE(r.boolean("ok"));
	const std::string id = r.obj("data").str("id");
	Json mine = messages(demo_conv);
	// The pending text is the last of the conversation and carries the client uuid as its id until
	// the service's copy comes.
	const Json last = mine.obj(std::to_string(mine.count() - 1).c_str());
	EXPECT_EQ(id, last.str("id"));
	EXPECT_TRUE(last.boolean("pending"));
	EXPECT_EQ("pending", last.str("status"));
	from = core.event_count();
	// The client_uuid ties this copy to the pending text; the message then takes the service's id,
	// s77, and the status "sent".
	push("{\"type\":\"msg\",\"msg_id\":\"s77\",\"client_uuid\":\"" + id +
	     "\",\"remote\":\"15550103000\",\"direction\":\"out\","
	     "\"body\":\"on my way\",\"status\":\"sent\",\"created\":1767000600}");
	ASSERT_TRUE(confirmed(demo_conv, id));
	mine = messages(demo_conv);
	// The demo message, n1 and s77: neither the duplicate nor the pending copy is left as an extra
	// entry.
	EXPECT_EQ(3u, mine.count());
	EXPECT_EQ("s77", items(mine).back().str("id"));
	EXPECT_EQ("sent", items(mine).back().str("status"));
	EXPECT_EQ(0u, count_since("sms.message", from)) << "not for our own";
}

// The send command itself succeeds, since the refusal comes later over the channel. The failure is
// told in an event with the id the command returned, and the message stays in the conversation as
// failed.
TEST_F(Sms, ACmdresultOtherThanAcceptedMarksTheMessageFailed)
{
	service.sms().set_send_result("rejected_number");
	start_connected();
	size_t from = core.event_count();
	const Json r = send("\"to\":\"5550103000\",\"body\":\"hello\"");
	ASSERT_TRUE(r.boolean("ok"));
	const std::string id = r.obj("data").str("id");
	const Json failed = wait("sms.failed", from);
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ(id, failed.str("id"));
	// The interface gets the general code "refused", not the service's own "rejected_number".
	EXPECT_EQ("refused", failed.str("code"));
	const Json mine = messages(demo_conv);
	const Json last = mine.obj(std::to_string(mine.count() - 1).c_str());
	EXPECT_EQ(id, last.str("id"));
	EXPECT_EQ("failed", last.str("status"));
	EXPECT_FALSE(last.has("pending"));

	/* "accepted" changes nothing by itself */
	service.sms().set_send_result("accepted");
	from = core.event_count();
	push("{\"type\":\"cmdresult\",\"cmd\":\"send\",\"result\":\"accepted\","
	     "\"client_uuid\":\"" + id + "\"}");
	// Without this wait a count of zero could merely mean that the result had not been read yet.
	settle("after-accepted");
	EXPECT_EQ(0u, count_since("sms.failed", from));
}

// The first read of a conversation asks the service for its history; further reads while the
// answer is due must not ask again. Older pages are asked for with "sms.more".
TEST_F(Sms, HistoryPagesAreAskedOnceAtATime)
{
	service.sms().set_send_result("");
	start_connected();
	ASSERT_TRUE(list_when([](const Json &l) {
		return l.obj("conversations").count() == 1;
	}).valid());
	const std::string conv = "\"conversation\":\"" + std::string(demo_conv) +
				 "\"";
	const Json first = core.command("sms.messages", conv);
	EXPECT_TRUE(first.obj("data").boolean("more"));
	(void)core.command("sms.messages", conv);
	ASSERT_TRUE(service.sms().wait_received(box, 1, ms(10000)));
	/* the page came: nothing more to ask */
	bool more = true;
	// Up to 400 reads, 25 ms apart, give the page about ten seconds to come. They also put the
	// rule to the test: after all of them the service must have received a single request.
	for (int i = 0; i < 400 && more; i++) {
		more = core.command("sms.messages", conv).obj("data")
			       .boolean("more");
		if (more)
			std::this_thread::sleep_for(ms(25));
	}
	EXPECT_FALSE(more);
	const auto asked = service.sms().received(box);
	ASSERT_EQ(1u, asked.size());
	EXPECT_EQ("request_msgs", Json(asked[0]).str("action"));
	EXPECT_EQ("15550103000", Json(asked[0]).str("remote"));
	// The first request names no message to start from. The one from "sms.more" asks for what came
	// before d1, the oldest message known.
	EXPECT_FALSE(Json(asked[0]).has("before_msg_id"));
	ASSERT_TRUE(core.command("sms.more", conv).boolean("ok"));
	ASSERT_TRUE(service.sms().wait_received(box, 2, ms(10000)));
	EXPECT_EQ("d1", Json(service.sms().received(box).at(1))
				.str("before_msg_id"));
	// The id has the right form, but no such conversation exists.
	EXPECT_EQ("not_found", core.command("sms.more",
			"\"conversation\":\"sms:1/2\"").str("error"));
}

// Each mailbox answers the search on its own channel. Each answer is told in an event, and the one
// marked done holds the hits of both mailboxes, not just those of the last to answer.
TEST_F(Sms, ASearchOverTwoMailboxesEndsWithTheHitsOfBoth)
{
	service.sms().set_mailboxes(
		"[{\"did\":\"+15550102000\",\"perms\":[\"send\"]},"
		"{\"did\":\"+15550109000\",\"perms\":[\"send\"]}]");
	service.sms().add_message("+15550109000",
		"{\"msg_id\":\"e1\",\"remote\":\"+15550107000\","
		"\"direction\":\"out\",\"body\":\"Sunday works\",\"created\":5}");
	start_connected(2);
	// A one-letter query draws no error. The event index is taken after it, so that only the
	// events of the next query are counted.
	EXPECT_EQ("", core.command("sms.search", "\"q\":\"S\"").str("error"));
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("sms.search", "\"q\":\"Sunday\"").boolean("ok"));
	const Json second = core.wait_for([](const Json &e) {
		return e.str("ev") == "sms.found" && e.boolean("done");
	}, ms(15000), from);
	ASSERT_TRUE(second.valid());
	EXPECT_EQ(2u, count_since("sms.found", from));
	EXPECT_EQ("Sunday", second.str("q"));
	const Json hits = second.obj("results");
	ASSERT_EQ(2u, hits.count());
	// The channels may answer in either order, so the conversations are compared as a set.
	std::set<std::string> convs;
	for (const char *i : {"0", "1"}) {
		convs.insert(hits.obj(i).str("conversation"));
		EXPECT_NE(std::string::npos,
			  hits.obj(i).str("body").find("Sunday"));
	}
	EXPECT_EQ((std::set<std::string>{demo_conv,
					 "sms:15550109000/15550107000"}), convs);
	/* an answer to an older query is ignored */
	from = core.event_count();
	// The q of an answer tells which query it belongs to: "old" is not the current "Sunday", so no
	// event may follow.
	ASSERT_TRUE(service.sms().push(box, svc::ws_text(
		"{\"type\":\"sms.search\",\"q\":\"old\",\"results\":[]}")));
	settle("after-search");
	EXPECT_EQ(0u, count_since("sms.found", from));
}

TEST_F(Sms, SigningOutEmptiesTheListsAndTellsUnreadZeroThenDisabled)
{
	start_connected();
	/* what the start has to tell is told (a note still due would go
	 * out after the sign-out began) */
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "sms.changed" && e.num("unread") == 1;
	}, ms(20000)).valid());
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("iam.logout").boolean("ok"));
	const Json off = core.wait_for([](const Json &e) {
		return e.str("ev") == "sms.state" && !e.boolean("enabled");
	}, ms(10000), from);
	ASSERT_TRUE(off.valid());
	EXPECT_EQ(0u, off.obj("mailboxes").count());
	const std::vector<Json> all = core.events();
	size_t changed = 0, state = 0;
	// Finds the first event of each kind after the logout. Index 0 can stand for "not found"
	// because events were told before from, so no index in this range is 0.
	for (size_t i = from; i < all.size(); i++) {
		if (all[i].str("ev") == "sms.changed" && !changed) {
			changed = i;
			EXPECT_EQ(0, all[i].num("unread"));
			EXPECT_TRUE(all[i].has("unread"));
		}
		if (all[i].str("ev") == "sms.state" && !state)
			state = i;
	}
	ASSERT_TRUE(changed && state);
	EXPECT_LT(changed, state) << "sms.changed first";
	const Json list = core.command("sms.list").obj("data");
	EXPECT_EQ(0u, list.obj("conversations").count());
	EXPECT_EQ(0, list.num("unread"));
	// The service's side must see the channel closed as well, not only the lists emptied.
	EXPECT_TRUE(service.sms().wait_open(0, ms(10000)));
}

// Two mailboxes without any perms still get a channel each, and the stop must send a close frame
// on both rather than just drop the connections.
TEST_F(Sms, TheStopClosesEveryChannelPolitely)
{
	service.sms().set_mailboxes(
		"[{\"did\":\"+15550102000\"},{\"did\":\"+15550109000\"}]");
	start_connected(2);
	core.stop();
	size_t closes = 0;
	// The record holds other control frames too, such as the "pong:k" of an earlier test, so only
	// the closes are counted.
	for (const std::string &c : service.sms().controls())
		closes += c == "close";
	EXPECT_EQ(2u, closes);
	EXPECT_TRUE(service.sms().wait_open(0, ms(5000)));
}

/* A channel that announces a thousand conversations at once: all are
 * merged, the unread total is theirs, and the interface hears of them in
 * a few events, not one per frame (each event makes it read every list
 * again). */
TEST_F(Sms, AThousandConversationsAtOnceAreToldInAFewEvents)
{
	start_connected();
	// The demo conversation must be merged first, since its one unread message is part of the
	// totals below.
	ASSERT_TRUE(list_when([](const Json &l) {
		return l.obj("conversations").count() == 1;
	}).valid());
	const int n = 1000;
	std::string frames;
	for (int i = 0; i < n; i++)
		frames += svc::ws_text(
			"{\"type\":\"convo-init\",\"msg_id\":\"b" +
			std::to_string(i) + "\",\"remote\":\"+1555" +
			std::to_string(3000000 + i) + "\",\"direction\":\"in\","
			"\"body\":\"hello\",\"created\":" +
			std::to_string(1767000000 + i) + ",\"new_msgs\":2}");
	const size_t from = core.event_count();
	// All thousand frames go out in one push, so that they reach the core as close together as
	// possible.
	ASSERT_TRUE(service.sms().push(box, frames));
	settle("after-the-thousand");
	// The total is 2002: 1 from the demo conversation, 2 for each of the 1000 and 1 for the
	// sentinel of settle(). The conversations add up in the same way, 1 + 1000 + 1 = 1002.
	const Json last = core.wait_for([&](const Json &e) {
		return e.str("ev") == "sms.changed" &&
		       e.num("unread") == 1 + 2 * n + 1;
	}, ms(10000), from);
	ASSERT_TRUE(last.valid());
	EXPECT_LT(count_since("sms.changed", from), 20u);
	const Json list = core.command("sms.list").obj("data");
	EXPECT_EQ(1u + n + 1, list.obj("conversations").count());
	EXPECT_EQ(1 + 2 * n + 1, list.num("unread"));
}

/* Every message object the interface reads has its "attachments" array:
 * the files that have a link, or empty (a text, a file not uploaded yet,
 * a text sent here). */
TEST_F(Sms, MessagesCarryTheirAttachmentsWithOrWithoutFiles)
{
	start_connected();
	const char *pic_conv = "sms:15550102000/15550104000";
	size_t from = core.event_count();
	push("{\"type\":\"msg\",\"msg_id\":\"f1\",\"remote\":\"5550104000\","
	     "\"direction\":\"in\",\"body\":\"\",\"created\":1767000700,"
	     "\"attachments\":[{\"url\":\"https://files.example/a.png\","
	     "\"filename\":\"a.png\",\"mime_type\":\"image/png\",\"size\":12},"
	     "{\"filename\":\"not yet.png\"}]}");
	const Json ev = event_with("sms.message", "conversation", pic_conv, from);
	ASSERT_TRUE(ev.valid());
	const Json files = ev.obj("message").obj("attachments");
	// The second file has no link yet and is left out, so one of two remains. The service's
	// filename and mime_type are read as name and type.
	ASSERT_EQ(1u, files.count());
	EXPECT_EQ("a.png", files.obj("0").str("name"));
	EXPECT_EQ("https://files.example/a.png", files.obj("0").str("url"));
	EXPECT_EQ("image/png", files.obj("0").str("type"));
	EXPECT_EQ(12, files.obj("0").num("size"));

	// With no result to come, the text stays pending, so the array is also checked on a message
	// that exists only here.
	service.sms().set_send_result("");
	ASSERT_TRUE(send("\"to\":\"5550103000\",\"body\":\"a text\"").boolean("ok"));
	const Json list = core.command("sms.list").obj("data");
	size_t seen = 0;
	for (const Json &c : items(list.obj("conversations"))) {
		const Json last = c.obj("last");
		// The type is checked before the count, as a count of 0 alone would not tell an empty
		// array from a missing one.
		ASSERT_EQ(ODICT_ARRAY, last.type("attachments")) << c.str("id");
		EXPECT_EQ(c.str("id") == pic_conv ? 1u : 0u,
			  last.obj("attachments").count()) << c.str("id");
		++seen;
	}
	// Makes sure that the loop saw both conversations; over an empty list its checks would pass
	// without testing anything.
	EXPECT_EQ(2u, seen);
	for (const Json &m : items(messages(demo_conv)))
		EXPECT_EQ(ODICT_ARRAY, m.type("attachments")) << m.str("id");
}
