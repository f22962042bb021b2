// The local service's year of data as the core takes it in: every
// conversation of the three numbers with its last text and time, only the
// newest few unread, the contacts of the personal book and the calls.
#include "../sms/sms_fixture.h"
#include "year.h"

namespace {

constexpr int64_t now = 1767225600;
const svc::YearSize size{2000, 500, 300};
constexpr int64_t step = 365LL * 86400 / 2000;

} // namespace

class YearOfData : public SmsFixture {};

TEST_F(YearOfData, TheCoreTakesInEveryConversationContactAndCall)
{
	svc::seed_year(service, now, size);
	start_signed_in();
	enrol_by_key();
	ASSERT_TRUE(connected(3).valid());

	/* With the service's own demo text of the first number. */
	const Json list = list_when([](const Json &l) {
		return l.obj("conversations").count() == size.conversations + 1;
	});
	ASSERT_TRUE(list.valid());
	/* The newest 40 conversations end on two unread texts; the demo's
	 * one text is unread too. */
	EXPECT_EQ(2 * 40 + 1, list.num("unread"));
	struct Expected {
		const char *id, *body;
		int64_t last_at;
		bool out;
		int unread;
	};
	const Expected rows[] = {
		/* the newest: with the first contact, on the first number */
		{"sms:15550102000/15143000000", "What time do you close tonight?", now - 60, false, 2},
		/* the oldest: a number no contact has, on the second number,
		 * answered and read */
		{"sms:15550102001/14381001999", "Parfait, à demain !", now - 60 - 1999 * step, true, 0},
	};
	const Json convs = list.obj("conversations");
	for (const Expected &e : rows) {
		Json found;
		for (const std::string &k : convs.keys())
			if (convs.obj(k.c_str()).str("id") == e.id)
				found = convs.obj(k.c_str());
		ASSERT_TRUE(found.valid()) << e.id;
		EXPECT_EQ(e.body, found.obj("last").str("body")) << e.id;
		EXPECT_EQ(e.last_at, found.num("last_at")) << e.id;
		EXPECT_EQ(e.out, found.obj("last").boolean("out")) << e.id;
		EXPECT_EQ(e.unread, found.num("unread")) << e.id;
	}

	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "contacts.changed" && e.boolean("synced") &&
		       !e.num("pending");
	}, ms(30000)).valid());
	EXPECT_EQ(size.contacts,
		  core.command("contacts.list").obj("data").obj("contacts").count());
	/* The calls come newest first, older pages as the history asks. */
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "calllog.changed" && e.num("count") > 0;
	}, ms(30000)).valid());
	const Json calls = core.command("calllog.list", "\"limit\":1").obj("data");
	EXPECT_TRUE(calls.boolean("older"));
	const Json newest = calls.obj("entries").obj("0");
	EXPECT_EQ("y0", newest.str("id"));
	EXPECT_EQ((now - 120) * 1000, newest.num("at"));
	EXPECT_EQ("missed", newest.str("outcome"));
}
