// The wall clock stepped under a registered line (libfaketime in the
// driver's process, its monotonic clock left alone) against Kamailio: the
// REGISTER refreshes keep their pace, whichever way the clock went, and a
// call to the line still reaches it.
#include "calls/kamailio_lines.h"

#include <filesystem>

namespace {

using ms = std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

/* The granted expiry of the line: a refresh every 18 s (90 %). */
constexpr int EXPIRES_S = 20;

class ClockStepIntegration : public KamailioLines {
protected:
	void SetUp() override
	{
		KamailioLines::SetUp();
		ASSERT_TRUE(std::filesystem::exists(SVILO_FAKETIME_LIB))
			<< "libfaketime is missing (scripts/setup.sh installs "
			   "it): " << SVILO_FAKETIME_LIB;
		step("+0");
	}

	/* The offset of the stepped phone's wall clock from the real one,
	 * in libfaketime's words ("-10m", "+1y"). */
	void step(const std::string &offset)
	{
		ASSERT_TRUE(write_text_file(offset_file.file("offset"),
					    offset + "\n"));
	}

	/* alice's phone, its wall clock read through the offset file. */
	CoreProcess &stepped_phone()
	{
		phones.push_back(std::make_unique<CoreProcess>());
		CoreProcess &p = *phones.back();
		p.add_env(std::string("LD_PRELOAD=") + SVILO_FAKETIME_LIB);
		p.add_env("FAKETIME_TIMESTAMP_FILE=" +
			  offset_file.file("offset"));
		p.add_env("FAKETIME_NO_CACHE=1");
		p.add_env("FAKETIME_DONT_FAKE_MONOTONIC=1");
		EXPECT_EQ(0, p.start());
		const Json r = p.command(
			"account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":\"" +
			Kamailio::aor("alice") + "\",\"proxy\":\"" +
			server.proxy() + "\",\"auth_user\":\"alice\","
			"\"password\":\"secret\",\"expires\":" +
			std::to_string(EXPIRES_S) + "}");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return p;
	}

	/* Waits for the next "registered" of the line from event index from
	 * on: the event count after it (where to look for the one after), or
	 * 0 when none came within 30 s. */
	static size_t next_registered(CoreProcess &p, size_t from)
	{
		const Json ev = p.wait_for([](const Json &e) {
			return e.str("ev") == "account.state" &&
			       e.str("state") == "registered";
		}, ms(30000), from);
		return ev.valid() ? p.event_count() : 0;
	}

	/* Waits for the refresh after the one at index from, which came at
	 * last: 18 s after it (a few seconds either way on a loaded machine).
	 * The event count after it, 0 when none came. */
	size_t expect_refresh(CoreProcess &p, size_t from,
			      steady::time_point &last, const char *when)
	{
		from = next_registered(p, from);
		EXPECT_NE(0u, from) << when << ": no REGISTER refresh within "
				    << "30 s\n" << server.log();
		const auto now = steady::now();
		const auto gap =
			std::chrono::duration_cast<ms>(now - last).count();
		EXPECT_GE(gap, 14000) << when;
		EXPECT_LE(gap, 26000) << when;
		last = now;
		return from;
	}

	/* bob calls alice's line: it rings there, and bob hangs up. */
	void expect_call_reaches(CoreProcess &alice, CoreProcess &bob,
				 const char *when)
	{
		const size_t from = alice.event_count();
		const Json r = bob.command("call.dial",
					   "\"to\":\"sip:alice@127.0.0.1\"");
		ASSERT_TRUE(r.boolean("ok")) << when << ": " << r.text();
		const Json in = alice.wait_for([](const Json &e) {
			return e.str("ev") == "call.state" &&
			       e.str("state") == "incoming";
		}, ms(15000), from);
		EXPECT_TRUE(in.valid()) << when << ": the call did not reach "
					<< "the line\n" << server.log();
		const std::string call = r.obj("data").str("call");
		(void)bob.command("call.hangup", "\"call\":\"" + call + "\"");
		EXPECT_TRUE(alice.wait_for([](const Json &e) {
			return e.str("ev") == "call.state" &&
			       e.str("state") == "ended";
		}, ms(15000), from).valid()) << when;
	}

	TempDir offset_file;
};

/* Each step comes right after a REGISTER: the next one follows 18 s
 * later all the same, neither ten minutes or a year later nor at once. */
TEST_F(ClockStepIntegration, RefreshesKeepTheirPaceAcrossSteps)
{
	CoreProcess &alice = stepped_phone();
	CoreProcess &bob = phone("bob");
	size_t at = next_registered(alice, 0);
	ASSERT_NE(0u, at) << server.log();
	steady::time_point last = steady::now();

	step("-10m");
	at = expect_refresh(alice, at, last, "back 10 min");
	ASSERT_NE(0u, at);

	step("+1y");
	expect_call_reaches(alice, bob, "a year ahead");
	at = expect_refresh(alice, at, last, "a year ahead");
	ASSERT_NE(0u, at);

	/* From a year ahead to a day behind. */
	step("-1d");
	at = expect_refresh(alice, at, last, "back a year");
	ASSERT_NE(0u, at);
	expect_call_reaches(alice, bob, "back a year");
	at = expect_refresh(alice, at, last, "back a year, again");
	ASSERT_NE(0u, at);
}

} // namespace
