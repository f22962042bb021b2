// The local service's whole year of data (as its demo's --seed-year makes
// it) against the bounds of what one JSON text may hold: every reply and
// frame of it is taken in, the core's list of every conversation reads
// back as JSON, and the contacts come back from their state file alone.
#include "../sms/sms_fixture.h"
#include "year.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class WholeYear : public SmsFixture {
protected:
	/* The number of entries of member in the data of cmd's result once
	 * it is n, else the last seen (a result that doesn't read as JSON
	 * counts none). */
	size_t listed(const char *cmd, const char *member, size_t n)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(120000);
		size_t seen = 0;
		while (std::chrono::steady_clock::now() < deadline) {
			seen = core.command(cmd, "", ms(30000)).obj("data")
				.obj(member).count();
			if (seen == n)
				break;
			std::this_thread::sleep_for(ms(100));
		}
		return seen;
	}
};

TEST_F(WholeYear, EveryConversationContactAndCallIsTakenInAndKept)
{
	const svc::YearSize year;
	svc::seed_year(service, time(nullptr), year);
	start_signed_in();
	enrol_by_key();
	ASSERT_TRUE(connected(3).valid());

	/* With the service's own demo text of the first number. */
	EXPECT_EQ(year.conversations + 1,
		  listed("sms.list", "conversations", year.conversations + 1));
	EXPECT_EQ(year.contacts,
		  listed("contacts.list", "contacts", year.contacts));
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "calllog.changed" && e.num("count") > 0;
	}, ms(60000)).valid());
	const Json calls = core.command("calllog.list", "\"limit\":1").obj("data");
	EXPECT_EQ("y0", calls.obj("entries").obj("0").str("id"));

	/* Started again while the service can't give the contacts: they
	 * are all read from the core's file. */
	core.stop();
	service.routes().script("GET", "/v1/contacts", {503, ""});
	start_signed_in();
	EXPECT_EQ(year.contacts,
		  listed("contacts.list", "contacts", year.contacts));
}

} // namespace
