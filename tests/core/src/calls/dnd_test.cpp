// Do-not-disturb without a peer: the weekly schedule read at fixed times
// (UTC) through "dnd.get", and the "until" of a schedule.
#include "../line_fixture.h"

#include "calls/dnd.h"
#include "dnd_clock.h"
#include "fake_clock.h"

#include <atomic>
#include <cstdlib>

namespace {

/* Sat 2026-12-12 00:00 UTC and the days around it. */
constexpr time_t SAT = 1797033600;
constexpr time_t DAY = 86400;
constexpr time_t FRI = SAT - DAY, SUN = SAT + DAY, MON = SAT + 2 * DAY;
constexpr time_t THU = SAT - 2 * DAY;

// Plain arithmetic on seconds, valid because the fixture sets the zone to UTC, which has no clock
// changes: at(FRI, 23, 0) is SAT - 3600.
constexpr time_t at(time_t day, int h, int m)
{
	return day + h * 3600 + m * 60;
}

// Runs a core on a fake clock in UTC. Zone and clock are set before the core starts, so its first
// reading of the schedule is already at Friday 12:00.
class DndTest : public LineFixture {
protected:
	void SetUp() override
	{
		const char *tz = getenv("TZ");
		// Copied because setenv may invalidate the pointer from getenv; had_tz tells an unset TZ
		// from an empty one when restoring.
		saved_tz = tz ? tz : "";
		had_tz = tz != nullptr;
		setenv("TZ", "UTC", 1);
		tzset();
		fake_now = at(FRI, 12, 0);
		dnd_clock_set(fake_clock);
		start_core();
	}

	void TearDown() override
	{
		// The core stops first, so it never runs on the restored clock or zone.
		core.stop();
		dnd_clock_set(nullptr);
		if (had_tz)
			setenv("TZ", saved_tz.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

	void set(const std::string &key, const std::string &value)
	{
		Json r = core.command("settings.set", "\"key\":\"" + key +
				      "\",\"value\":\"" + value + "\"");
		ASSERT_TRUE(r.boolean("ok")) << key << " " << r.text();
	}

	// The clock moves before the command, as the schedule is judged at the time of asking. It
	// stays at t afterwards.
	Json get(time_t t)
	{
		fake_now = t;
		Json r = core.command("dnd.get");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data");
	}

	std::string saved_tz;
	bool had_tz = false;
};

struct ScheduleCase {
	time_t t;
	bool active;
	const char *what;
};

TEST_F(DndTest, OvernightScheduleOnWeekdays)
{
	set("dnd.mode", "schedule");
	// The schedule's hours and days are left at their defaults, which these rows show to be 22:00
	// to 07:00, start included and end excluded. The hours after midnight belong to the day the
	// window began: Saturday 06:59 counts as Friday's, Monday 03:00 as Sunday's.
	const ScheduleCase cases[] = {
		{at(FRI, 23, 0), true, "Friday 23:00"},
		{at(SAT, 6, 59), true, "Saturday 06:59 (Friday listed)"},
		{at(SAT, 7, 0), false, "Saturday 07:00"},
		{at(SUN, 23, 0), false, "Sunday 23:00"},
		{at(MON, 3, 0), false, "Monday 03:00 (Sunday not listed)"},
		{at(MON, 22, 0), true, "Monday 22:00"},
		{at(FRI, 21, 59), false, "Friday 21:59"},
	};
	for (const auto &c : cases) {
		Json s = get(c.t);
		EXPECT_EQ(c.active, s.boolean("active")) << c.what;
		EXPECT_EQ("schedule", s.str("mode")) << c.what;
	}
}

TEST_F(DndTest, UntilIsTheNextChange)
{
	set("dnd.mode", "schedule");
	// Before the window "until" is its start; inside it, the end on the next morning. With no day
	// listed nothing will ever change, so the field is left out.
	EXPECT_EQ(at(THU, 22, 0), get(at(THU, 21, 30)).num("until"));
	EXPECT_EQ(at(FRI, 7, 0), get(at(THU, 23, 15)).num("until"));
	set("dnd.days", "");
	EXPECT_FALSE(get(at(THU, 21, 30)).has("until"));
}

TEST_F(DndTest, OddSettings)
{
	set("dnd.mode", "schedule");
	set("dnd.start", "09:00");
	set("dnd.end", "09:00");
	EXPECT_TRUE(get(at(FRI, 0, 0)).boolean("active"))
		<< "start = end: the whole listed day";
	EXPECT_FALSE(get(at(SAT, 12, 0)).boolean("active"));

	// The setting is stored but an unreadable start turns the schedule off. The end is still
	// 09:00, so falling back to the default start of 22:00 would make Friday 23:00 active and fail
	// here.
	for (const char *bad : {"24:00", "2200", "7:60", "", "x:00"}) {
		set("dnd.start", bad);
		EXPECT_FALSE(get(at(FRI, 23, 0)).boolean("active")) << bad;
	}

	set("dnd.mode", "On");
	// The mode is compared with its case: "On" is reported back as stored but has no effect.
	Json s = get(at(FRI, 23, 0));
	EXPECT_FALSE(s.boolean("active"));
	EXPECT_EQ("On", s.str("mode"));
	EXPECT_FALSE(s.has("until"));
	set("dnd.mode", "on");
	EXPECT_TRUE(get(at(SUN, 12, 0)).boolean("active"));
}

/* The repeat window runs on the monotonic clock: steps of the wall clock
 * (the schedule's) between two calls of a number change nothing. */
TEST(DndRepeat, WindowIgnoresStepsOfTheWallClock)
{
	FakeClock clock;
	dnd_clock_set(fake_clock);
	struct Step {
		uint64_t later_ms;
		time_t wall_step_s;
		bool repeated;
		const char *what;
	};
	constexpr time_t YEAR = 365 * DAY;
	// Times count from the row before, and each call restarts the window: the third comes 399 s
	// after the first, yet only 100 s after the second, so it is a repeat. A call that comes too
	// late also counts as the new last call, which the final row relies on.
	const Step steps[] = {
		{0, 0, false, "first call"},
		{299000, -600, true, "299 s later, wall set back 10 min"},
		{100000, YEAR, true, "100 s later, wall a year ahead"},
		{301000, -YEAR - 600, false, "301 s later, wall set back a year"},
		{301000, 0, false, "301 s later again"},
		{1000, 0, true, "1 s later"},
	};
	for (const Step &s : steps) {
		clock.advance_ms(s.later_ms);
		fake_now += s.wall_step_s;
		EXPECT_EQ(s.repeated, dnd_repeat_note("5145550199", 300))
			<< s.what;
	}
	EXPECT_FALSE(dnd_repeat_note("5145550199", 0)) << "window off";
	dnd_clock_set(nullptr);
}

/* A change is announced once; "core.dnd" goes through the settings. */
TEST_F(DndTest, StateEventsFollowTheSettings)
{
	// The event sent at start must be in before counting begins, or it could be taken for the
	// change.
	ASSERT_TRUE(core.wait_event("dnd.state").valid());
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("core.dnd", "\"enable\":true").boolean("ok"));
	Json on = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "dnd.state" && ev.boolean("active");
	}, ms(5000), from);
	ASSERT_TRUE(on.valid());
	EXPECT_EQ("on", on.str("mode"));
	ASSERT_TRUE(core.command("dnd.get").boolean("ok"));
	set("dnd.allow", "favorites");
	ASSERT_TRUE(core.command("dnd.get").boolean("ok"));
	size_t states = 0;
	const auto evs = core.events();
	for (size_t i = from; i < evs.size(); i++)
		states += evs[i].str("ev") == "dnd.state";
	// Neither reading the state nor changing "dnd.allow" may announce it again, since mode and
	// activity stay the same.
	EXPECT_EQ(1u, states);
}

} // namespace
