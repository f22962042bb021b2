// Do-not-disturb against sipp callers: a held-back call is refused with
// 486 before it rings, and a number that calls again within
// "dnd.repeat_s" rings through, timed on the monotonic clock whatever the
// wall clock does.
#include "../call_fixture.h"
#include "fake_clock.h"

#include "calls/dnd.h"
#include "dnd_clock.h"

#include <atomic>
#include <filesystem>

namespace {

using ms = std::chrono::milliseconds;

bool got_486(const SippMsg &m)
{
	return m.received && m.is_response(486);
}

class DndIntegration : public CallFixture {
protected:
	/* The repeat window is timed to the second on a monotonic clock
	 * that moves only when the test moves it: a loaded machine's slow
	 * calls take none of it. */
	void SetUp() override
	{
		CallFixture::SetUp();
		dnd_clock_set(fake_clock);
		clock.stop_mono();
	}

	void TearDown() override
	{
		CallFixture::TearDown();
		dnd_clock_set(nullptr);
	}

	void set(const std::string &key, const std::string &value)
	{
		Json r = core.command("settings.set", "\"key\":\"" + key +
				      "\",\"value\":" + value);
		ASSERT_TRUE(r.boolean("ok")) << key << " " << r.text();
	}

	Sipp *call_from(const std::string &user)
	{
		return caller("call_uac.xml", uac_keys({{"fuser", user}}));
	}

	/* The repeat window's clock, and the service clients' beside it. */
	FakeClock clock;

	/* The caller was refused with 486 and the interface heard of it
	 * only through "call.dnd". */
	void expect_held_back(Sipp *p, size_t from)
	{
		ASSERT_EQ(1u, p->wait_messages(got_486, 1, ms(10000)).size())
			<< p->output();
		Json dnd = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "call.dnd";
		}, ms(5000), from);
		ASSERT_TRUE(dnd.valid());
		EXPECT_EQ("l1", dnd.str("account"));
		EXPECT_EQ("Bob", dnd.str("peer_name"));
		EXPECT_NE(std::string::npos, dnd.str("peer").find("5551234567"));
		EXPECT_EQ(fake_now.load(), dnd.num("at"));
		const auto evs = core.events();
		for (size_t i = from; i < evs.size(); i++)
			EXPECT_NE("call.state", evs[i].str("ev"));
	}
};

TEST_F(DndIntegration, RepeatCallerRingsThrough)
{
	start_core();
	add_line();
	set("dnd.mode", "\"on\"");
	set("dnd.repeat_s", "300");

	size_t from = core.event_count();
	expect_held_back(call_from("+15551234567"), from);

	/* Again within 300 s, without the country code: it rings, though the
	 * wall clock was set a year ahead meanwhile. */
	constexpr time_t YEAR = 365 * 86400;
	clock.advance_ms(299000);
	fake_now += YEAR;
	from = core.event_count();
	auto again = call_from("5551234567");
	Json in = wait_state("", "incoming", from);
	ASSERT_TRUE(in.valid()) << again->output();
	ASSERT_TRUE(command("call.hangup", in.str("call"), "\"code\":486")
		    .boolean("ok"));
	ASSERT_TRUE(wait_state(in.str("call"), "ended", from).valid());

	/* 301 s after the last call: held back again, though the wall clock
	 * was set back by a year and ten minutes. */
	clock.advance_ms(301000);
	fake_now -= YEAR + 600;
	from = core.event_count();
	expect_held_back(call_from("15551234567"), from);
}

/* With "dnd.allow" "contacts" a number of the company directory rings
 * (its last 10 digits match); any other number is held back. */
TEST_F(DndIntegration, DirectoryNumbersRingThrough)
{
	std::filesystem::create_directories(dir.file("prov"));
	ASSERT_TRUE(write_text_file(dir.file("prov/directory.json"),
		R"({"entries":[{"name":"Desk","number":"+1 555 123 4567"}]})"));
	start_core();
	add_line();
	set("dnd.mode", "\"on\"");
	set("dnd.allow", "\"contacts\"");

	size_t from = core.event_count();
	auto known = call_from("5551234567");
	Json in = wait_state("", "incoming", from);
	ASSERT_TRUE(in.valid()) << known->output();
	ASSERT_TRUE(command("call.hangup", in.str("call"), "\"code\":486")
		    .boolean("ok"));

	from = core.event_count();
	auto other = call_from("5559999999");
	ASSERT_EQ(1u, other->wait_messages(got_486, 1, ms(10000)).size())
		<< other->output();
	EXPECT_TRUE(core.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.dnd";
	}, ms(5000), from).valid());
}

} // namespace
