// The service clients against replies that hold more than a JSON text may:
// each reply is refused where it is read, the refusal is logged with the
// request it answers, and the client keeps what it had, as after any
// reply it can't read.
#include "../data_fixture.h"

#include "../net/bound_texts.h"

#include <functional>
#include <thread>
#include <vector>

namespace {

/* A member that puts a reply one item past what one array may hold. */
std::string past_items_padding()
{
	return ",\"padding\":[" + copies_of("0", JSON_ITEMS_MAX + 1) + "]";
}

class ReplyBounds : public DataFixture {
protected:
	bool eventually(const std::function<bool()> &holds)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(15000);
		while (!holds()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(ms(10));
		}
		return true;
	}
};

TEST_F(ReplyBounds, EveryClientKeepsWhatItHadAndTheRefusalIsSaid)
{
	service.contacts().add("{\"id\":\"s1\",\"book\":\"personal\","
			       "\"first_name\":\"Kept\",\"phones\":[]}");
	service.calls().add("{\"id\":\"e1\",\"at\":1000001,\"dir\":\"in\"}",
			    1000001);
	service.notices().set_list("[{\"id\":\"n1\",\"kind\":\"info\","
				   "\"title\":{\"en\":\"Kept\"},\"posts\":["
				   "{\"from\":\"sulvan\",\"seq\":1,"
				   "\"text\":{\"en\":\"a\"}}]}]", 1);
	service.provisioning().set_member("contacts_seq", "1");
	service.provisioning().set_member("calls_seq", "1");
	service.provisioning().set_member("notices_seq", "1");
	const struct {
		const char *path, *sync, *list, *member;
		/* A reply the client would take, with an intruder in its
		 * list, less its closing brace. */
		std::string reply;
	} clients[] = {
		{"/v1/contacts", "contacts.sync", "contacts.list", "contacts",
		 "{\"full\":true,\"more\":false,\"seq\":2,\"contacts\":["
		 "{\"id\":\"s1\",\"book\":\"personal\",\"first_name\":\"Kept\","
		 "\"phones\":[]},{\"id\":\"s2\",\"book\":\"personal\","
		 "\"first_name\":\"Intruder\",\"phones\":[]}]"},
		{"/v1/calls", "calllog.sync", "calllog.list", "entries",
		 "{\"more\":false,\"seq\":2,\"entries\":[{\"id\":\"e2\","
		 "\"at\":1000002,\"dir\":\"in\"}]"},
		{"/v1/notices", "notices.sync", "notices.list", "notices",
		 "{\"seq\":2,\"notices\":[{\"id\":\"n1\",\"kind\":\"info\","
		 "\"title\":{\"en\":\"Kept\"},\"posts\":[{\"from\":\"sulvan\","
		 "\"seq\":1,\"text\":{\"en\":\"a\"}}]},{\"id\":\"n2\","
		 "\"kind\":\"info\",\"title\":{\"en\":\"Intruder\"},\"posts\":"
		 "[{\"from\":\"sulvan\",\"seq\":2,\"text\":{\"en\":\"b\"}}]}]"},
	};
	start_core();
	enrol_by_key();
	for (const auto &c : clients) {
		SCOPED_TRACE(c.path);
		/* The ids of the client's list. */
		const auto listed = [&] {
			std::vector<std::string> ids;
			const Json l = core.command(c.list).obj("data")
				.obj(c.member);
			for (const std::string &k : l.keys())
				ids.push_back(l.obj(k.c_str()).str("id"));
			return ids;
		};
		ASSERT_TRUE(eventually([&] { return listed().size() == 1; }));
		const std::vector<std::string> kept = listed();

		service.routes().script("GET", c.path,
					{200, c.reply + past_items_padding() + "}"}, 1);
		const size_t asked = service.routes().count("GET", c.path);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command(c.sync).boolean("ok"));
		const std::string said = std::string("prov: reply to GET ") +
			c.path + " not taken: the reply holds too many items "
			"in one array or object";
		EXPECT_TRUE(logged(said, from).valid());
		EXPECT_EQ(asked + 1, service.routes().count("GET", c.path));
		EXPECT_EQ(kept, listed());
	}
}

} // namespace

namespace {

class ReplyTooLarge : public ReplyBounds {
protected:
	/* Also run under valgrind: every wait is a long one. */
	const ms patient{180000};

	size_t directory_errors()
	{
		size_t n = 0;
		for (const Json &e : core.events_named("prov.error"))
			n += e.str("op") == "directory";
		return n;
	}
	/* A configuration applied after this point. */
	void config_applied()
	{
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("prov.sync", "", patient).boolean("ok"));
		ASSERT_TRUE(wait("prov.config", from, patient).valid());
	}
};

/* A company directory of 70,000 entries is more than one reply may hold:
 * the user is told once that it is too large ("prov.error" {op
 * "directory", code "too_large"}), the directory held stays, and the same
 * revision is not asked for again with the next configurations. */
TEST_F(ReplyTooLarge, ADirectoryTooLargeIsToldOnceAndTheOldOneKept)
{
	service.provisioning().set_directory(
		"{\"revision\":\"d1\",\"name\":\"Kept\",\"entries\":["
		"{\"name\":\"Ann\",\"number\":\"5145550101\"}]}");
	start_core();
	enrol_by_key();
	ASSERT_TRUE(wait_with("directory.changed", "revision", "d1", 0, patient)
			    .valid());

	service.provisioning().set_directory(
		"{\"revision\":\"d2\",\"name\":\"Huge\",\"entries\":[" +
		copies_of("{\"name\":\"B\",\"number\":\"1\"}", 70000) + "]}");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync", "", patient).boolean("ok"));
	const Json told = core.wait_for([](const Json &e) {
		return e.str("ev") == "prov.error" && e.str("op") == "directory";
	}, patient, from);
	ASSERT_TRUE(told.valid());
	EXPECT_EQ("too_large", told.str("code"));
	EXPECT_EQ(200, told.num("status"));
	EXPECT_EQ("d1", core.command("directory.get", "", patient).obj("data").str("revision"));
	const size_t asked = service.routes().count("GET", "/v1/directory");

	/* Other configurations with the same directory: not asked again. */
	for (int i = 0; i < 2; i++) {
		service.provisioning().set_member("x.turn", std::to_string(i));
		config_applied();
	}
	EXPECT_EQ(asked, service.routes().count("GET", "/v1/directory"));
	EXPECT_EQ(1u, directory_errors());
	EXPECT_EQ(0u, count_since("directory.changed", from));
	EXPECT_EQ("d1", core.command("directory.get", "", patient).obj("data").str("revision"));
}

/* A voicemail list larger than a reply may be (65,536 messages, over
 * 8 MiB) or holding more items than one array of a reply may: the
 * service answered, and the list is told too large, not unreachable. */
TEST_F(ReplyTooLarge, AVoicemailListTooLargeIsToldSo)
{
	start_core();
	enrol_by_key();
	const std::string message =
		"{\"id\":\"0123456789abcdef0123456789abcdef\",\"line\":1,"
		"\"from\":\"+15145550101\",\"received_at\":\"2026-01-01T00:00:00Z\","
		"\"duration_ms\":12000,\"read\":false,\"saved\":false}";
	const struct {
		std::string reply;
		int64_t status;   /* a reply past the request's cap is cut off */
	} cases[] = {
		{"{\"messages\":[" + copies_of(message, 65536) + "]}", 0},
		{"{\"messages\":[" + copies_of("{}", JSON_ITEMS_MAX + 1) + "]}", 200},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.reply.size());
		service.routes().script("GET", "/v1/voicemail/messages",
					{200, c.reply}, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("voicemail.list", "", patient).boolean("ok"));
		const Json err = wait("voicemail.error", from, patient);
		ASSERT_TRUE(err.valid());
		EXPECT_EQ("list", err.str("op"));
		EXPECT_EQ("too_large", err.str("code"));
		EXPECT_EQ(c.status, err.num("status"));
	}
}

} // namespace
