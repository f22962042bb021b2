// Chat sending against the local service: the checks of "chat.send",
// a message sent offline that is kept across a restart and merged into
// the service's conversation, attachment uploads with their retries and
// refusals, and a file that changed before its upload.
#include "chat_state_file.h"
#include "service_fixture.h"

#include <fstream>
#include <thread>

namespace {

// enable() leaves starting the core to the test, so that a test can queue operations first and see
// them sent once the service is known.
class ChatSend : public ServiceFixture {
protected:
	void enable(bool files = true)
	{
		service.provisioning().set_member("chat_seq", "1");
		if (files)
			service.provisioning().set_member("chat_files", "true");
		enrol_by_key();
	}
	std::string file(const std::string &name, size_t n)
	{
		const std::string path = dir.file(name);
		// The temporary stream is closed at the end of the statement, so the file has its full
		// size on return. An existing file of that name is replaced.
		std::ofstream(path, std::ios::binary) << std::string(n, 'z');
		return path;
	}
	Json send(const std::string &args)
	{
		return core.command("chat.send", args);
	}
	std::string photo_send(const std::string &path)
	{
		// There is no "body": files alone make a valid message.
		return "\"to\":\"ext:200/acme\",\"files\":[{\"path\":\"" + path + "\"}]";
	}
	Json failed(size_t from)
	{
		// Take from before the send, or a failure that comes quickly is missed.
		return wait("chat.failed", from, ms(20000));
	}
};

// The core is never enrolled here, so the refusals come from the command itself, without the
// service.
TEST_F(ChatSend, TheCommandChecksItsArguments)
{
	start_core();
	const std::string one = file("one.png", 10);
	// One byte more than 10 MiB (10 * 1024 * 1024 = 10485760).
	const std::string big = file("big.png", 10485761);
	const std::string empty = file("empty.png", 0);
	std::string eleven;
	// The same small file eleven times; it is accepted alone at the end of the test, so here it is
	// the number of files that is refused.
	for (int i = 0; i < 11; i++)
		eleven += std::string(i ? "," : "") + "{\"path\":\"" + one + "\"}";
	// The args are the inside of the command's JSON object. Apart from the unknown conversation,
	// which is "not_found", every case is "invalid": a text of 4001 characters, nothing to send,
	// malformed addresses, too many files, a file too big or empty, a directory as a file, and the
	// "from" given.
	struct Case {
		std::string args;
		const char *error;
	} cases[] = {
		{"\"to\":\"ext:200/acme\",\"body\":\"" + std::string(4001, 'a') + "\"",
		 "invalid"},
		{"\"to\":\"ext:200/acme\"", "invalid"},
		{"\"to\":\"200\",\"body\":\"x\"", "invalid"},
		{"\"to\":\"ext:/acme\",\"body\":\"x\"", "invalid"},
		{"\"to\":\"ext:200/\",\"body\":\"x\"", "invalid"},
		{"\"to\":\"ext:200/a b\",\"body\":\"x\"", "invalid"},
		{"\"conversation\":\"c404\",\"body\":\"x\"", "not_found"},
		{"\"to\":\"ext:200/acme\",\"files\":[" + eleven + "]", "invalid"},
		{photo_send(big), "invalid"},
		{photo_send(empty), "invalid"},
		{photo_send(dir.path()), "invalid"},
		{"\"to\":\"ext:200/acme\",\"body\":\"x\",\"from\":\"ext:999/acme\"",
		 "invalid"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.error, send(c.args).str("error")) << c.args.substr(0, 90);
	// The accepted side of the bound: 4000 characters pass where 4001 did not.
	EXPECT_TRUE(send("\"to\":\"ext:200/acme\",\"body\":\"" +
			 std::string(4000, 'a') + "\"").boolean("ok"));
	EXPECT_TRUE(send(photo_send(one)).boolean("ok"));
}

TEST_F(ChatSend, FilesRefusedWhileTheConfigurationForbidsThem)
{
	start_core();
	// Chat is on but "chat_files" is not set. Without any configuration yet, as in the test above,
	// a file is accepted into the queue.
	enable(false);
	EXPECT_EQ("attachments_off",
		  send(photo_send(file("p.png", 10))).str("error"));
	EXPECT_TRUE(send("\"to\":\"ext:200/acme\",\"body\":\"text\"").boolean("ok"));
}

TEST_F(ChatSend, AnOfflineMessageSurvivesARestartAndIsMerged)
{
	start_core();
	const Json r = send("\"to\":\"ext:100/acme\",\"body\":\"hello\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	// A conversation the service does not know yet is named "new:" and the peer's address.
	EXPECT_EQ("new:ext:100/acme", r.obj("data").str("conversation"));
	const std::string id = r.obj("data").str("id");
	EXPECT_EQ(32u, id.size());
	EXPECT_EQ(0u, id.rfind("m_", 0));
	/* A second message to the same peer shares the local conversation. */
	ASSERT_TRUE(send("\"to\":\"ext:100/acme\",\"body\":\"again\"")
			    .boolean("ok"));
	EXPECT_EQ(1u, core.command("chat.list").obj("data")
			      .obj("conversations").count());

	// Restarted before the enrolment, so both messages can only come from the state file.
	core.stop();
	start_core();
	const Json kept = core.command("chat.messages",
				       "\"conversation\":\"new:ext:100/acme\"");
	EXPECT_EQ(2u, kept.obj("data").obj("messages").count());

	enable();
	// The queue is sent before the first pull, so once the GET is seen both posts have been made
	// and can be read without another wait.
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", 1, ms(15000)));
	const auto posts = service.routes().requests("POST", "/v1/chat/messages");
	ASSERT_EQ(2u, posts.size());
	EXPECT_EQ("ext:100/acme", Json(posts[0].body).str("to"));
	/* The second went to the conversation the first one created. */
	EXPECT_EQ("c-ext:100/acme", Json(posts[1].body).str("conversation"));
	// Both messages were queued for the address. When the first reply names the conversation, the
	// waiting second one is sent with that id in place of "to".
	EXPECT_FALSE(Json(posts[1].body).has("to"));
	const Json list = core.command("chat.list").obj("data");
	ASSERT_EQ(1u, list.obj("conversations").count());
	EXPECT_EQ("c-ext:100/acme", list.obj("conversations").obj("0").str("id"));
	const Json msgs = core.command("chat.messages",
				       "\"conversation\":\"c-ext:100/acme\"");
	// The sent messages moved over with the conversation and the pull did not double them.
	EXPECT_EQ(2u, msgs.obj("data").obj("messages").count());
	EXPECT_EQ(std::string::npos, msgs.text().find("\"pending\":true"));
}

/* A send waits in the queue while chat is off and while the service
 * answers 500, however long that lasts, and goes once the service takes
 * it: nothing is given up, and the queue is in "chat.json" meanwhile. */
TEST_F(ChatSend, ASendWaitsUntilTheServiceTakesIt)
{
	clock.shorten("chat", 300000);
	clock.shorten("chat.send");
	start_core();
	enable();
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", 1, ms(15000)));

	// Makes the core take the service's present configuration and waits until it has. The revision
	// is read after the change, and the event index before the sync, so an older "prov.config"
	// cannot end the wait.
	const auto apply = [&] {
		const std::string revision = service.provisioning().revision();
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		ASSERT_TRUE(wait_with("prov.config", "revision", revision, from)
				    .valid());
	};
	// An empty "chat_seq" switches chat off again; the send below is accepted all the same.
	service.provisioning().set_member("chat_seq", "");
	apply();
	const Json r = send("\"to\":\"ext:200/acme\",\"body\":\"later\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string id = r.obj("data").str("id");
	const std::string conv = r.obj("data").str("conversation");
	// The operation is in the file by the time the command is answered, so a stop right after it
	// would lose nothing.
	EXPECT_NE(std::string::npos,
		  read_text_file(data_file("chat.json")).find(id));

	service.routes().script("POST", "/v1/chat/messages", {500, "{}"}, 3);
	const size_t pulls = service.routes().count("GET", "/v1/chat");
	service.provisioning().set_member("chat_seq", "1");
	apply();
	// Three posts answered 500 and the fourth, which the service takes.
	ASSERT_TRUE(service.routes().wait("POST", "/v1/chat/messages", 4,
					  ms(30000)));
	// The pull comes after the queue is through, so from here the reply to the send has been
	// handled and the checks below are settled.
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", pulls + 1,
					  ms(15000)));
	// Every retry carries the id the command returned, so it remains one message.
	for (const auto &post : service.routes().requests("POST",
							  "/v1/chat/messages"))
		EXPECT_EQ(id, Json(post.body).str("id"));
	EXPECT_TRUE(core.events_named("chat.failed").empty());
	// The retries are timed by the "chat" timer; no "chat.send" timer is ever set.
	EXPECT_TRUE(clock.delays("chat.send").empty());
	EXPECT_EQ(0u, Json(read_text_file(data_file("chat.json"))).obj("ops")
			      .count());
	const Json msgs = core.command("chat.messages",
				       "\"conversation\":\"c-ext:200/acme\"");
	EXPECT_EQ(1u, msgs.obj("data").obj("messages").count()) << conv;
	EXPECT_EQ(std::string::npos, msgs.text().find("\"pending\":true"));
}

/* The reply to a send replaces the pending message; when it gives no time
 * the message keeps the local time of its sending, else the service's. */
TEST_F(ChatSend, ASentMessageKeepsItsTimeUntilTheServiceGivesOne)
{
	// A fixed local time, so that the time stamped on the offline message is known exactly.
	clock.set_now(1000000000);
	start_core();
	const Json r = send("\"to\":\"ext:acme/200\",\"body\":\"hello\"");
	ASSERT_TRUE(r.boolean("ok"));
	const std::string id = r.obj("data").str("id");
	// The reply leaves out "created_at" and is given once only; the second send gets the service's
	// own reply.
	service.routes().script("POST", "/v1/chat/messages",
				{200, "{\"id\":\"" + id + "\",\"seq\":5,"
				      "\"conversation\":\"c9\",\"from\":\"ext:acme/100\","
				      "\"body\":\"hello\"}"}, 1);
	enable();
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", 1, ms(15000)));
	auto first = [&] {
		return core.command("chat.messages", "\"conversation\":\"c9\"")
			.obj("data").obj("messages").obj("0");
	};
	EXPECT_EQ(5, first().num("seq"));
	EXPECT_EQ(1000000000, first().num("created_at"));

	/* the service's own reply gives the time it stored */
	ASSERT_TRUE(send("\"conversation\":\"c9\",\"body\":\"again\"")
			    .boolean("ok"));
	Json second;
	// The message is listed as pending as soon as it is sent, so being present is not enough:
	// wait, up to about 15 s, until it is no longer pending.
	for (int i = 0; i < 600 && !second.valid(); i++) {
		const Json m = core.command("chat.messages", "\"conversation\":\"c9\"")
			.obj("data").obj("messages").obj("1");
		if (m.valid() && !m.boolean("pending"))
			second = m;
		else
			std::this_thread::sleep_for(ms(25));
	}
	ASSERT_TRUE(second.valid());
	// The local clock was set to 1000000000, so a later time can only be the service's.
	EXPECT_GT(second.num("created_at"), 1000000000);
}

/* A read mark without a "seq" reads up to the conversation's "last_seq",
 * or up to its latest message when the service gives none. */
TEST_F(ChatSend, AReadMarkReadsUpToTheLatestMessage)
{
	// c1 gives no "last_seq", so its mark has to come from its latest message, 7. c2 gives 9 while
	// the newest message held is 8, so its mark must be 9.
	write_chat_state(data_file("chat.json"),
		"[{\"id\":\"c1\",\"kind\":\"direct\",\"messages\":["
		"{\"id\":\"m1\",\"seq\":6,\"from\":\"ext:200/acme\",\"body\":\"a\"},"
		"{\"id\":\"m2\",\"seq\":7,\"from\":\"ext:200/acme\",\"body\":\"b\"}]},"
		"{\"id\":\"c2\",\"kind\":\"direct\",\"last_seq\":9,\"messages\":["
		"{\"id\":\"m3\",\"seq\":8,\"from\":\"ext:300/acme\",\"body\":\"c\"}]}]");
	start_core();
	EXPECT_EQ(3, core.command("chat.list").obj("data").num("unread"));
	for (const char *c : {"c1", "c2"})
		ASSERT_TRUE(core.command("chat.read", std::string("\"conversation\":\"") +
					 c + "\"").boolean("ok")) << c;
	// The marks count locally at once, before the service has heard of them.
	EXPECT_EQ(0, core.command("chat.list").obj("data").num("unread"));
	enable();
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", 1, ms(15000)));
	const auto reads = service.routes().requests("POST", "/v1/chat/*/read");
	ASSERT_EQ(2u, reads.size());
	EXPECT_EQ("/v1/chat/c1/read", reads[0].path);
	EXPECT_EQ("{\"seq\":7}", reads[0].body);
	EXPECT_EQ("/v1/chat/c2/read", reads[1].path);
	EXPECT_EQ("{\"seq\":9}", reads[1].body);
}

TEST_F(ChatSend, AnUploadAnswered200IsRetried)
{
	clock.shorten("chat", 300000);
	start_core();
	enable();
	const std::string path = file("p.png", 1234);
	// Only the first PUT is answered 200, which does not count as stored; the retry gets the
	// service's own answer.
	service.routes().script("PUT", "/chat-upload/*", {200, ""}, 1);
	ASSERT_TRUE(send(photo_send(path)).boolean("ok"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/chat/messages", 1,
					  ms(15000)));
	// The retry uses the same upload link: two PUTs, but one attachment created. A refusal with
	// 403, in the next test, asks for a new link instead.
	EXPECT_EQ(2u, service.routes().count("PUT", "/chat-upload/*"));
	EXPECT_EQ(1u, service.routes().count("POST", "/v1/chat/attachments"));
	EXPECT_EQ(1234u, service.chat().uploaded(1).size());
	EXPECT_EQ("image/png", service.routes().requests("PUT", "/chat-upload/*")
				       .at(1).header("Content-Type"));
	EXPECT_NE(std::string::npos,
		  service.routes().requests("POST", "/v1/chat/messages").at(0)
			  .body.find("\"attachments\":[\"a1\"]"));
	const auto delays = clock.delays("chat");
	// Searched for, not compared by position, since pulls use the "chat" timer too. 5000 is the
	// first back-off step.
	EXPECT_NE(delays.end(), std::find(delays.begin(), delays.end(), 5000u));
}

TEST_F(ChatSend, TheThirdRefusedUploadLinkFailsTheSend)
{
	start_core();
	enable();
	// Every upload is refused. Each refusal costs one attachment and one PUT, so the third ends
	// the send with three of both and no message posted.
	service.routes().script("PUT", "/chat-upload/*", {403, ""});
	const size_t from = core.event_count();
	const Json r = send(photo_send(file("p.png", 10)));
	ASSERT_TRUE(r.boolean("ok"));
	const Json ev = failed(from);
	EXPECT_EQ("upload_refused", ev.str("code"));
	EXPECT_EQ("upload link refused", ev.str("message"));
	EXPECT_EQ("send", ev.str("op"));
	EXPECT_EQ(r.obj("data").str("id"), ev.str("id"));
	EXPECT_EQ(3u, service.routes().count("POST", "/v1/chat/attachments"));
	EXPECT_EQ(3u, service.routes().count("PUT", "/chat-upload/*"));
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/chat/messages"));
	/* The pending message is gone. */
	EXPECT_EQ(0u, core.command("chat.messages", "\"conversation\":\"" +
				   r.obj("data").str("conversation") + "\"")
			      .obj("data").obj("messages").count());
}

TEST_F(ChatSend, AFileChangedBeforeItsUploadFails)
{
	start_core();
	enable();
	const std::string path = file("p.png", 100);
	service.routes().script("POST", "/v1/chat/attachments",
				{201, "{\"id\":\"a9\",\"upload_url\":\"" +
				      service.url() + "/chat-upload/1\"}", "", 800});
	const size_t from = core.event_count();
	ASSERT_TRUE(send(photo_send(path)).boolean("ok"));
	// The file grows from 100 to 101 bytes after the send was accepted; the core must notice this
	// before it uploads, so no PUT is seen.
	file("p.png", 101);
	const Json ev = failed(from);
	EXPECT_EQ("file_missing", ev.str("code"));
	EXPECT_EQ("the file changed or is gone", ev.str("message"));
	EXPECT_EQ(0u, service.routes().count("PUT", "/chat-upload/*"));
}

TEST_F(ChatSend, AnUploadAnswered409CountsAsDone)
{
	start_core();
	enable();
	service.routes().script("PUT", "/chat-upload/*", {409, ""});
	ASSERT_TRUE(send(photo_send(file("p.png", 10))).boolean("ok"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/chat/messages", 1,
					  ms(15000)));
	// The 409 is neither retried nor failed: one PUT, and the message is posted.
	EXPECT_EQ(1u, service.routes().count("PUT", "/chat-upload/*"));
}

TEST_F(ChatSend, ReadEditAndDeleteAreQueuedInOrder)
{
	/* An operation of an unknown kind from the state file is dropped. */
	write_chat_state(data_file("chat.json"),
		"[{\"id\":\"c1\",\"kind\":\"direct\",\"last_seq\":7,\"messages\":["
		"{\"id\":\"m1\",\"seq\":6,\"from\":\"ext:100/acme\",\"body\":\"a\"},"
		"{\"id\":\"m2\",\"seq\":7,\"from\":\"ext:200/acme\",\"body\":\"b\"}]}]",
		"[{\"op\":\"archive\",\"id\":\"x\"}]");
	start_core();
	// m2 is from ext:200/acme, and only the user's own messages can be edited. The refusal is
	// "not_found", as for an unknown id.
	EXPECT_EQ("not_found", core.command("chat.edit",
		  "\"message\":\"m2\",\"body\":\"mine now\"").str("error"));
	EXPECT_EQ("invalid", core.command("chat.edit",
		  "\"message\":\"m1\",\"body\":\"\"").str("error"));
	EXPECT_EQ("not_found", core.command("chat.read",
		  "\"conversation\":\"new:x\"").str("error"));
	ASSERT_TRUE(core.command("chat.read", "\"conversation\":\"c1\"")
			    .boolean("ok"));
	/* Already read up to 7: nothing more is queued. */
	ASSERT_TRUE(core.command("chat.read",
		    "\"conversation\":\"c1\",\"seq\":5").boolean("ok"));
	// Queued while the core is not enrolled; the delete of the same message does not cancel the
	// edit before it.
	ASSERT_TRUE(core.command("chat.edit",
		    "\"message\":\"m1\",\"body\":\"a2\"").boolean("ok"));
	ASSERT_TRUE(core.command("chat.delete", "\"message\":\"m1\"")
			    .boolean("ok"));
	EXPECT_EQ(0, core.command("chat.list").obj("data").num("unread"));

	// The edit is refused for good, and this must not hold up the delete queued behind it.
	service.routes().script("PATCH", "/v1/chat/messages/*",
				{403, "{\"error\":{\"code\":\"too_late\","
				      "\"message\":\"edit window closed\"}}"});
	service.routes().script("DELETE", "/v1/chat/messages/*",
				{200, "{\"id\":\"m1\",\"seq\":6,\"conversation\":"
				      "\"c1\",\"from\":\"ext:100/acme\",\"deleted\":true}"});
	const size_t from = core.event_count();
	enable();
	// The pull comes after the queue, so the log then holds all the queued requests.
	ASSERT_TRUE(service.routes().wait("GET", "/v1/chat", 1, ms(15000)));
	const auto log = service.routes().log();
	std::vector<std::string> order;
	// The prefix keeps the chat requests and leaves out those of the enrolment.
	for (const auto &r : log)
		if (r.path.rfind("/v1/chat", 0) == 0)
			order.push_back(r.method + " " + r.path);
	// The commands' order, with one read only: the mark at 5 added nothing to the one at 7, and
	// the "archive" operation caused no request.
	const std::vector<std::string> want = {
		"POST /v1/chat/c1/read", "PATCH /v1/chat/messages/m1",
		"DELETE /v1/chat/messages/m1", "GET /v1/chat"};
	EXPECT_EQ(want, order);
	EXPECT_EQ("{\"seq\":7}", service.routes().requests(
		"POST", "/v1/chat/*/read").at(0).body);
	const Json ev = wait("chat.failed", from);
	EXPECT_EQ("edit", ev.str("op"));
	EXPECT_EQ("too_late", ev.str("code"));
	EXPECT_EQ("edit window closed", ev.str("message"));
}

} // namespace
