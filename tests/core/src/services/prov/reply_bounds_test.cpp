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
