// MMS sending and the outbox against the local service: the multipart
// form, the endpoint's refusals (each final: one post), a file that
// changed before its upload, and messages that survive a failing service
// and a restart.
#include "sms_fixture.h"

#include <functional>

namespace {

class Mms : public SmsFixture {
protected:
	static constexpr const char *endpoint = "/client/chat-mms-send.php";

	std::string files_arg(const std::vector<std::string> &paths)
	{
		std::string s;
		for (const std::string &p : paths)
			s += std::string(s.empty() ? "" : ",") + "{\"path\":\"" +
			     p + "\"}";
		return "[" + s + "]";
	}
	/* Sends a picture; the client uuid. */
	std::string send_photo(const std::string &path)
	{
		const Json r = send("\"to\":\"5550103000\",\"body\":\"look\","
				    "\"files\":" + files_arg({path}));
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data").str("id");
	}
	Json failed(size_t from)
	{
		return wait("sms.failed", from, ms(20000));
	}
	Json message(const std::string &id)
	{
		return message_in(demo_conv, id);
	}
	bool confirmed(const std::string &uuid)
	{
		return SmsFixture::confirmed(demo_conv, uuid);
	}
	/* The ids in the outbox of the state file. */
	std::vector<std::string> outbox()
	{
		const Json arr = Json(file_text("sms.json")).obj("outbox");
		std::vector<std::string> ids;
		for (size_t i = 0; i < arr.count(); i++)
			ids.push_back(arr.obj(std::to_string(i).c_str()).str("id"));
		return ids;
	}
};

} // namespace

TEST_F(Mms, TheFormCarriesTicketDestinationTextUuidAndEveryFile)
{
	start_connected();
	std::string bytes;
	for (int i = 0; i < 3000; i++)
		bytes += (char)(i * 7);
	const std::string photo = dir.file("photo.JPG");
	std::ofstream(photo, std::ios::binary) << bytes;
	const std::string card = file("card.vcf", 40, 'v');
	const Json r = send("\"to\":\"(555) 010-3000\",\"body\":\"look\","
			    "\"files\":[{\"path\":\"" + photo + "\"},"
			    "{\"path\":\"" + card + "\",\"name\":"
			    "\"we\\\"ird\\nname.vcf\"}]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string id = r.obj("data").str("id");
	const Json pending = message(id);
	ASSERT_TRUE(pending.valid());
	EXPECT_TRUE(pending.boolean("pending"));
	EXPECT_EQ("look", pending.str("body"));
	EXPECT_EQ(2u, pending.obj("attachments").count());
	EXPECT_EQ("image/jpeg", pending.obj("attachments").obj("0").str("type"));

	ASSERT_TRUE(service.routes().wait("POST", endpoint, 1, ms(20000)));
	const svc::Request req = service.routes().requests("POST", endpoint).at(0);
	EXPECT_FALSE(req.has_header("Authorization"));
	const std::string ctype = req.header("Content-Type");
	ASSERT_EQ(0u, ctype.rfind("multipart/form-data; boundary=svilo", 0)) << ctype;
	EXPECT_EQ(51u, ctype.size()) << "svilo and 16 hex digits";
	EXPECT_EQ(0u, req.body.rfind("--" + ctype.substr(30) + "\r\n"
				     "Content-Disposition: form-data; "
				     "name=\"ticket\"\r\n\r\n", 0));

	ASSERT_TRUE(service.sms().wait_mms(1, ms(10000)));
	const auto forms = service.sms().mms();
	ASSERT_EQ(1u, forms.size());
	const auto &f = forms[0];
	EXPECT_FALSE(f.ticket.empty());
	EXPECT_EQ("15550103000", f.dst);
	EXPECT_EQ("look", f.body);
	EXPECT_EQ(id, f.client_uuid);
	ASSERT_EQ(2u, f.files.size());
	EXPECT_EQ("photo.JPG", f.files[0].name);
	EXPECT_EQ("image/jpeg", f.files[0].type);
	EXPECT_EQ(bytes, f.files[0].bytes);
	EXPECT_EQ("we_ird_name.vcf", f.files[1].name);
	EXPECT_EQ("text/vcard", f.files[1].type);
	EXPECT_EQ(std::string(40, 'v'), f.files[1].bytes);

	/* the channel brings the service's copy, which replaces ours */
	ASSERT_TRUE(confirmed(id));
	EXPECT_TRUE(outbox().empty());
}

TEST_F(Mms, TheEndpointsRefusalsFailTheMessageWithTheirCode)
{
	start_connected();
	const std::string photo = file("p.png", 100);
	struct Case {
		svc::Scripted reply;
		const char *code;
	} cases[] = {
		{{413, "{\"ok\":false,\"error\":\"whatever\"}"}, "too_large"},
		{{200, "{\"ok\":false,\"error\":\"blocked_number\"}"},
		 "blocked_number"},
		{{400, "{}"}, "refused"},
	};
	for (const Case &c : cases) {
		service.routes().script("POST", endpoint, c.reply, 1);
		const size_t from = core.event_count();
		const std::string id = send_photo(photo);
		const Json f = failed(from);
		ASSERT_TRUE(f.valid()) << c.code;
		EXPECT_EQ(id, f.str("id"));
		EXPECT_EQ(c.code, f.str("code"));
		const Json m = message(id);
		EXPECT_EQ("failed", m.str("status")) << c.code;
		EXPECT_FALSE(m.has("pending")) << c.code;
		EXPECT_TRUE(outbox().empty()) << c.code;
	}
	EXPECT_TRUE(logged("sms: mms to 15550103000: ", 0).valid());
}

TEST_F(Mms, AFileChangedBeforeTheUploadFailsFileMissing)
{
	start_connected();
	service.routes().script("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
				{200, "{}", "", 1500}, 0);
	const std::string photo = file("p.gif", 500);
	const size_t from = core.event_count();
	service.routes().clear_scripts();
	service.routes().script("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
				{200, "{\"ws_url\":\"\",\"slug\":\"s1\"}", "", 1500},
				1);
	const std::string id = send_photo(photo);
	file("p.gif", 499);
	const Json f = failed(from);
	ASSERT_TRUE(f.valid());
	EXPECT_EQ(id, f.str("id"));
	EXPECT_EQ("file_missing", f.str("code"));
	EXPECT_EQ(0u, service.routes().count("POST", endpoint));
}

/* No failure is tried again: a post whose answer says the service
 * failed may have been taken, and a second would send the MMS twice. One
 * post, one ticket, and the message fails at once with its code. */
TEST_F(Mms, AFailedUploadIsNeverTriedAgain)
{
	start_connected();
	const std::string photo = file("p.png", 100);
	struct Case {
		const char *what;
		std::function<void()> script;
		const char *code;
		size_t posts;
	} cases[] = {
		{"a 500 without an error", [&] {
			service.routes().script("POST", endpoint, {500, "{}"}, 1);
		 }, "refused", 1},
		{"a 503 with one", [&] {
			service.routes().script("POST", endpoint,
				{503, "{\"ok\":false,\"error\":\"busy\"}"}, 1);
		 }, "busy", 1},
		{"a 500 whose error is no word", [&] {
			service.routes().script("POST", endpoint,
				{500, "{\"error\":\"" + std::string(200, 'e') +
				 "\"}"}, 1);
		 }, "refused", 1},
		{"no ticket", [&] {
			service.routes().script("POST",
				"/api/v1/sms/mailboxes/*/ws-ticket", {503, "{}"}, 1);
		 }, "not_connected", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		c.script();
		const size_t posts = service.routes().count("POST", endpoint);
		const size_t tickets = service.routes().count(
			"POST", "/api/v1/sms/mailboxes/*/ws-ticket");
		const size_t from = core.event_count();
		const std::string id = send_photo(photo);
		const Json f = failed(from);
		ASSERT_TRUE(f.valid());
		EXPECT_EQ(id, f.str("id"));
		EXPECT_EQ(c.code, f.str("code"));
		EXPECT_EQ("failed", message(id).str("status"));
		EXPECT_TRUE(outbox().empty());
		/* nothing goes again: a text sent after it is all that
		 * comes (taken before the next case reads the outbox) */
		service.sms().set_send_result("accepted");
		const Json next = send("\"to\":\"5550103000\",\"body\":\"next\"");
		ASSERT_TRUE(next.boolean("ok"));
		ASSERT_TRUE(confirmed(next.obj("data").str("id")));
		settle(std::string("after-") + c.code + std::to_string(from));
		EXPECT_EQ(posts + c.posts,
			  service.routes().count("POST", endpoint));
		EXPECT_EQ(tickets + 1, service.routes().count(
			"POST", "/api/v1/sms/mailboxes/*/ws-ticket"));
		EXPECT_EQ(1u, count_since("sms.failed", from));
		service.routes().clear_scripts();
	}
}

/* An endpoint that does not answer (nothing listens there): refused at
 * once, not tried again. */
TEST_F(Mms, AnEndpointThatDoesNotAnswerRefusesAtOnce)
{
	mms_url = "https://127.0.0.1:1/client/chat-mms-send.php";
	start_connected();
	const size_t from = core.event_count();
	const std::string id = send_photo(file("p.png", 100));
	const Json f = failed(from);
	ASSERT_TRUE(f.valid());
	EXPECT_EQ(id, f.str("id"));
	EXPECT_EQ("refused", f.str("code"));
	EXPECT_TRUE(outbox().empty());
	settle("after-no-answer");
	EXPECT_EQ(1u, count_since("sms.failed", from));
	EXPECT_EQ(2u, service.routes().count(
		"POST", "/api/v1/sms/mailboxes/*/ws-ticket"))
		<< "the channel's and the upload's, once";
}

/* What the service does not take within the time-out fails, so that no
 * message waits as being sent for good: a text whose answer never comes;
 * a picture whose upload fails is told at once. */
TEST_F(Mms, WhatTheServiceDoesNotTakeInTimeFails)
{
	clock.shorten("sms.send");
	service.sms().set_send_result("");
	service.routes().script("POST", endpoint, {503, "{}"}, 0);
	start_connected();
	const size_t from = core.event_count();
	const Json text = send("\"to\":\"5550103000\",\"body\":\"lost\"");
	ASSERT_TRUE(text.boolean("ok"));
	const std::string text_id = text.obj("data").str("id");
	const std::string photo_id = send_photo(file("p.png", 100));
	ASSERT_TRUE(wait_with("sms.failed", "id", photo_id, from, ms(20000)).valid());
	for (const std::string &id : {text_id, photo_id}) {
		const Json f = wait_with("sms.failed", "id", id, from, ms(20000));
		EXPECT_EQ(id == text_id ? "not_connected" : "refused",
			  f.str("code")) << id;
		EXPECT_EQ("failed", message(id).str("status")) << id;
		EXPECT_FALSE(message(id).has("pending")) << id;
	}
	EXPECT_TRUE(outbox().empty());
	EXPECT_EQ((std::vector<uint64_t>{30000, 30000}), clock.delays("sms.send"));
}

/* A text the service has not taken goes again after a restart. A
 * picture whose post was under way at the quit is not posted again (the
 * service may have taken it): here the service did take it, so its copy
 * takes the picture's place, either before the restarted core would post
 * it again (nothing to tell) or after it was told not sent. */
TEST_F(Mms, TheOutboxSurvivesARestartAndIsSentAgain)
{
	/* the service takes neither the text nor answers the upload */
	service.sms().set_send_result("");
	service.routes().hold("POST", endpoint);
	start_connected();
	const Json text = send("\"to\":\"5550103000\",\"body\":\"kept\"");
	ASSERT_TRUE(text.boolean("ok"));
	const std::string text_id = text.obj("data").str("id");
	const std::string photo_id = send_photo(file("p.png", 100));
	ASSERT_TRUE(service.sms().wait_received(box, 1, ms(10000)));
	ASSERT_TRUE(service.routes().wait_held(1, ms(20000)));
	/* The picture may already be confirmed by the copy of the service,
	 * which took it while holding the answer. */
	const std::vector<std::string> waiting = outbox();
	ASSERT_FALSE(waiting.empty());
	EXPECT_EQ(text_id, waiting[0]);

	core.stop();
	service.routes().clear_holds();
	service.sms().set_send_result("accepted");
	const size_t from = core.event_count();
	start_connected();
	ASSERT_TRUE(service.sms().wait_received(box, 2, ms(20000)));
	const auto sent = service.sms().received(box);
	EXPECT_EQ(Json(sent[0]).str("client_uuid"), Json(sent[1]).str("client_uuid"));
	EXPECT_EQ("kept", Json(sent[1]).str("body"));
	ASSERT_TRUE(confirmed(text_id));
	ASSERT_TRUE(confirmed(photo_id));
	EXPECT_TRUE(outbox().empty());
	size_t photos = 0;
	for (const Json &m : items(messages(demo_conv)))
		photos += m.str("body") == "look";
	EXPECT_EQ(1u, photos);
	EXPECT_EQ(1u, service.routes().count("POST", endpoint));
	EXPECT_LE(count_since("sms.failed", 0), 1u);
	const Json f = wait_with("sms.failed", "id", photo_id, from, ms(0));
	if (f.valid()) {
		EXPECT_EQ("not_connected", f.str("code"));
	}
}

TEST_F(Mms, AMailboxNoLongerListedFailsWhatWaitsForIt)
{
	service.sms().set_send_result("");
	start_connected();
	const std::string id = send("\"to\":\"5550103000\",\"body\":\"x\"")
				       .obj("data").str("id");
	ASSERT_FALSE(id.empty());
	core.stop();
	service.sms().set_mailboxes("[{\"did\":\"+15550109000\"}]");
	const size_t from = core.event_count();
	start_signed_in();
	const Json f = failed(from);
	ASSERT_TRUE(f.valid());
	EXPECT_EQ(id, f.str("id"));
	EXPECT_EQ("not_allowed", f.str("code"));
	EXPECT_TRUE(outbox().empty());
}

TEST_F(Mms, WhatWaitsAtSignOutGoesAfterTheNextSignIn)
{
	service.sms().set_send_result("");
	start_connected();
	const std::string id = send("\"to\":\"5550103000\",\"body\":\"later\"")
				       .obj("data").str("id");
	ASSERT_TRUE(service.sms().wait_received(box, 1, ms(10000)));
	ASSERT_TRUE(core.command("iam.logout").boolean("ok"));
	EXPECT_EQ((std::vector<std::string>{id}), outbox());

	core.stop();
	service.sms().set_send_result("accepted");
	start_connected();
	ASSERT_TRUE(service.sms().wait_received(box, 2, ms(20000)));
	EXPECT_EQ(id, Json(service.sms().received(box).at(1)).str("client_uuid"));
	ASSERT_TRUE(confirmed(id));
	EXPECT_TRUE(outbox().empty());
}
