// The exact text of the rows the interface reads: "sms.list",
// "sms.messages" and "sms.message", for a table of conversations that
// covers what a message can hold (files with and without a link, unread
// counts, escapes, text beyond ASCII, empty texts, a text sent here). The
// expected texts are those the interface has always read, byte for byte.
#include "sms_fixture.h"

namespace {

using svc::ws_text;

class SmsRowsText : public SmsFixture {};

/* What follows "data": in a reply's text (the id before it varies). */
std::string data_text(const Json &reply)
{
	const std::string &t = reply.text();
	const size_t at = t.find("\"data\":");
	return at == std::string::npos ? t : t.substr(at + 7, t.size() - at - 8);
}

/* Every occurrence of what replaced by with. */
std::string replaced(std::string s, const std::string &what,
		     const std::string &with)
{
	for (size_t at = s.find(what); !what.empty() && at != std::string::npos;
	     at = s.find(what, at + with.size()))
		s.replace(at, what.size(), with);
	return s;
}

/* One conversation per case, as the service announces it. */
const char *const conversations[] = {
	/* a plain text received, read, three unread after it */
	R"({"type":"convo-init","new_msgs":3,"msg_id":"m1","remote":"+1 555 010 3001",)"
	R"("direction":"in","body":"Open on Sunday?","status":"delivered",)"
	R"("created":1767000000.75,"ts_read":1767000100})",
	/* sent from another device, unread never set */
	R"({"type":"convo-init","msg_id":"m2","remote":"5550103002","direction":"out",)"
	R"("body":"On my way","status":"sent","created":1767000200,"ts_read":null})",
	/* escapes and control characters */
	R"({"type":"convo-init","new_msgs":0,"msg_id":"m3","remote":"5550103003",)"
	R"("direction":"in","body":"say \"hi\"\\ now\n\ttab \u0001 \/ end",)"
	R"("status":"delivered","created":1767000300})",
	/* beyond ASCII, straight and escaped */
	R"({"type":"convo-init","new_msgs":1,"msg_id":"m4","remote":"5550103004",)"
	R"("direction":"in","body":"Café ☕ naïve \u00e9\u4e2d \ud83d\ude00 😀",)"
	R"("status":"delivered","created":1767000400})",
	/* empty texts and missing members */
	R"({"type":"convo-init","msg_id":"m5","remote":"5550103005","body":"",)"
	R"("status":""})",
	/* files: one with a link, one not uploaded yet, odd sizes */
	R"({"type":"convo-init","new_msgs":2,"msg_id":"m6","remote":"5550103006",)"
	R"("direction":"in","body":"","status":"delivered","created":1767000600,)"
	R"("attachments":[{"url":"https://files.example/a.png","filename":"a.png",)"
	R"("mime_type":"image/png","size":12.9},{"filename":"not yet.png"},)"
	R"({"url":"https://files.example/b \"c\".pdf","filename":"","size":-4},)"
	R"({"url":"https://files.example/d","filename":"Ünïcode.jpg",)"
	R"("mime_type":"image/jpeg","size":2048}]})",
	/* a later message of the first conversation: it is the last */
	R"({"type":"convo-init","new_msgs":4,"msg_id":"m7","remote":"15550103001",)"
	R"("direction":"out","body":"Yes, 9 to 5","status":"delivered",)"
	R"("created":1767000700,"ts_read":1767000701})",
};

/* What the interface has always read for them (the uuids, the file's
 * path and the time of the messages sent here vary: placeholders). */
const char golden_event[] =
	R"golden({"ev":"sms.message","conversation":"sms:15550102000/15550103006",)golden"
	R"golden("message":{"id":"m8","out":false,"body":"and \"this\" ✓","status":"delivered","created_at":1767000800,"read":false,"attachments":[{"url":"https://files.example/e.gif","name":"e.gif","type":"image/gif","size":7}]}})golden";
const char golden_list[] =
	R"golden({"unread":8,"conversations":[{"id":"sms:15550102000/15550103001","did":"15550102000","remote":"15550103001","last":{"id":"m7","out":true,"body":"Yes, 9 to 5","status":"delivered","created_at":1767000700,"read":true,"attachments":[]},"last_at":1767000700,"unread":4},)golden"
	R"golden({"id":"sms:15550102000/15550103002","did":"15550102000","remote":"15550103002","last":{"id":"m2","out":true,"body":"On my way","status":"sent","created_at":1767000200,"read":false,"attachments":[]},"last_at":1767000200,"unread":0},)golden"
	R"golden({"id":"sms:15550102000/15550103003","did":"15550102000","remote":"15550103003","last":{"id":"m3","out":false,"body":"say \"hi\"\\ now\n\ttab \u0001 / end","status":"delivered","created_at":1767000300,"read":false,"attachments":[]},"last_at":1767000300,"unread":0},)golden"
	R"golden({"id":"sms:15550102000/15550103004","did":"15550102000","remote":"15550103004","last":{"id":"m4","out":false,"body":"Café ☕ naïve é中 😀 😀","status":"delivered","created_at":1767000400,"read":false,"attachments":[]},"last_at":1767000400,"unread":1},)golden"
	R"golden({"id":"sms:15550102000/15550103005","did":"15550102000","remote":"15550103005","last":{"id":"m5","out":false,"body":"","status":"","created_at":0,"read":false,"attachments":[]},"last_at":0,"unread":0},)golden"
	R"golden({"id":"sms:15550102000/15550103006","did":"15550102000","remote":"15550103006","last":{"id":"m8","out":false,"body":"and \"this\" ✓","status":"delivered","created_at":1767000800,"read":false,"attachments":[{"url":"https://files.example/e.gif","name":"e.gif","type":"image/gif","size":7}]},"last_at":1767000800,"unread":3},)golden"
	R"golden({"id":"sms:15550102000/15550103007","did":"15550102000","remote":"15550103007","last":{"id":"<uuid>","out":true,"body":"Sent \"here\"","status":"pending","created_at":<now>,"read":true,"attachments":[],"pending":true},"last_at":<now>,"unread":0},)golden"
	R"golden({"id":"sms:15550102000/15550103008","did":"15550102000","remote":"15550103008","last":{"id":"<mms>","out":true,"body":"","status":"pending","created_at":<now>,"read":true,"attachments":[{"path":"<pic>","name":"pic.png","type":"image/png","size":9}],"pending":true},"last_at":<now>,"unread":0}]})golden";
const char golden_messages[] =
	R"golden({"messages":[{"id":"m6","out":false,"body":"","status":"delivered","created_at":1767000600,"read":false,"attachments":[{"url":"https://files.example/a.png","name":"a.png","type":"image/png","size":12},{"url":"https://files.example/b \"c\".pdf","name":"","type":"","size":0},{"url":"https://files.example/d","name":"Ünïcode.jpg","type":"image/jpeg","size":2048}]},)golden"
	R"golden({"id":"m8","out":false,"body":"and \"this\" ✓","status":"delivered","created_at":1767000800,"read":false,"attachments":[{"url":"https://files.example/e.gif","name":"e.gif","type":"image/gif","size":7}]}],"more":false,"newer":false})golden";

} // namespace

TEST_F(SmsRowsText, ListMessagesAndEventsReadAsTheyAlwaysHave)
{
	std::vector<std::string> frames;
	for (const char *c : conversations)
		frames.push_back(ws_text(c));
	service.sms().set_on_connect(box, frames);
	/* what is sent here stays pending: no answer, the upload's refusal
	 * held back */
	service.sms().set_send_result("");
	service.routes().script("POST", "/client/chat-mms-send.php", {503, "{}"}, 0);
	service.routes().hold("POST", "/client/chat-mms-send.php");
	start_connected();
	ASSERT_TRUE(list_when([](const Json &l) {
		return l.obj("conversations").count() == 6;
	}).valid());

	const Json sent = send("\"to\":\"5550103007\",\"body\":\"Sent \\\"here\\\"\"");
	ASSERT_TRUE(sent.boolean("ok")) << sent.text();
	const std::string uuid = sent.obj("data").str("id");
	const std::string pic = dir.file("pic.png");
	{
		std::ofstream(pic, std::ios::binary) << "png bytes";
	}
	const Json mms = send("\"to\":\"5550103008\",\"files\":[{\"path\":\"" + pic + "\"}]");
	ASSERT_TRUE(mms.boolean("ok")) << mms.text();
	const std::string mms_uuid = mms.obj("data").str("id");

	size_t from = core.event_count();
	push(R"({"type":"msg","msg_id":"m8","remote":"5550103006","direction":"in",)"
	     R"("body":"and \"this\" ✓","status":"delivered","created":1767000800.5,)"
	     R"("attachments":[{"url":"https://files.example/e.gif","filename":"e.gif",)"
	     R"("mime_type":"image/gif","size":7}]})");
	const Json ev = wait("sms.message", from);
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ(golden_event, ev.text());

	const Json reply = core.command("sms.list");
	std::string list = replaced(replaced(replaced(data_text(reply), uuid, "<uuid>"),
					     mms_uuid, "<mms>"), pic, "<pic>");
	for (const Json &c : items(reply.obj("data").obj("conversations")))
		if (c.obj("last").has("pending"))
			list = replaced(list, ":" + std::to_string(c.num("last_at")) + ",",
					":<now>,");
	EXPECT_EQ(golden_list, list);

	/* the first read asks the service for the history page */
	Json page;
	for (int i = 0; i < 400 && (!page.valid() || page.obj("data").boolean("more")); i++) {
		if (i)
			std::this_thread::sleep_for(ms(25));
		page = core.command("sms.messages",
				    "\"conversation\":\"sms:15550102000/15550103006\"");
	}
	EXPECT_EQ(golden_messages, data_text(page));
}

/* A message keeps its texts with it while they fit the room it was made
 * with, and in a block of their own once a change outgrows it: each
 * version reads whole, growing (files added) and shrinking again. */
TEST_F(SmsRowsText, AMessageReadsWholeAsItsTextsGrowAndShrink)
{
	struct Version {
		const char *frame, *body, *status;
		size_t files;
	};
	const Version versions[] = {
		{R"({"type":"msg","msg_id":"g1","remote":"5550103090","direction":"in",)"
		 R"("body":"Hi","status":"sent","created":1767000000})", "Hi", "sent", 0},
		{R"({"type":"msg","msg_id":"g1","remote":"5550103090","direction":"in",)"
		 R"("body":"Hi, the quote for the new roof is attached, with the photos",)"
		 R"("status":"delivered","created":1767000000,"attachments":[)"
		 R"({"url":"https://files.example/quote.pdf","filename":"quote.pdf",)"
		 R"("mime_type":"application/pdf","size":4096},)"
		 R"({"url":"https://files.example/roof.jpg","filename":"roof.jpg",)"
		 R"("mime_type":"image/jpeg","size":8192}]})",
		 "Hi, the quote for the new roof is attached, with the photos", "delivered", 2},
		{R"({"type":"msg","msg_id":"g1","remote":"5550103090","direction":"in",)"
		 R"("body":"Hi!","status":"read","created":1767000000})", "Hi!", "read", 0},
	};
	start_connected();
	for (const Version &v : versions) {
		push(v.frame);
		const Json list = list_when([&](const Json &l) {
			for (const Json &c : items(l.obj("conversations")))
				if (c.str("remote") == "15550103090" &&
				    c.obj("last").str("body") == v.body)
					return true;
			return false;
		});
		ASSERT_TRUE(list.valid()) << v.body;
		for (const Json &c : items(list.obj("conversations"))) {
			if (c.str("remote") != "15550103090")
				continue;
			EXPECT_EQ("sms:15550102000/15550103090", c.str("id"));
			const Json last = c.obj("last");
			EXPECT_EQ("g1", last.str("id"));
			EXPECT_EQ(v.status, last.str("status"));
			const std::vector<Json> files = items(last.obj("attachments"));
			ASSERT_EQ(v.files, files.size());
			if (v.files) {
				EXPECT_EQ("https://files.example/roof.jpg", files[1].str("url"));
				EXPECT_EQ("roof.jpg", files[1].str("name"));
				EXPECT_EQ("image/jpeg", files[1].str("type"));
				EXPECT_EQ(8192, files[1].num("size"));
			}
		}
	}
}
