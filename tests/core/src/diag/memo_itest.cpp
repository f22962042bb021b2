// Call memos of real calls with sipp echoing the audio: the 15 s capture
// and its clip, a call too short for a clip, playback per voice, deleting
// the clip that plays, notes, and a cut file.
#include "../call_fixture.h"

#include <unistd.h>

namespace {

// Places real calls, captures their audio as memos and follows each clip through listing, playback
// and deletion. A capture needs the settings from allow() and an existing call; its clip is
// announced by "memo.clip", either when 15 s are full or when the call ends earlier. The tests
// read the order of things from positions in the core's event log.
class MemoIntegration : public CallFixture {
protected:
	void SetUp() override
	{
		CallFixture::SetUp();
		start_core();
		add_line();
	}

	void allow()
	{
		// Until these are set, capture() is answered with "off".
		for (const char *key : {"calls.memo_allowed",
					"calls.memo_record"})
			ASSERT_TRUE(core.command("settings.set",
				std::string("\"key\":\"") + key +
				"\",\"value\":true").boolean("ok"));
	}

	std::string call()
	{
		auto bob = callee();
		const std::string id = dial(peer(bob->port()));
		// EXPECT, because ASSERT cannot be used in a method that returns a value.
		EXPECT_TRUE(wait_state(id, "established").valid());
		return id;
	}

	Json capture(const std::string &id)
	{
		return core.command("memo.capture", "\"call\":\"" + id +
				    "\",\"number\":\"+15551230000\"");
	}

	// Takes and returns positions in the whole log, so two results can be compared with each other
	// whatever from was. SIZE_MAX means not found and must be ruled out before it is used as an
	// index.
	size_t index_of(const std::string &ev, size_t from = 0) const
	{
		const auto evs = core.events();
		for (size_t i = from; i < evs.size(); i++)
			if (evs[i].str("ev") == ev)
				return i;
		return SIZE_MAX;
	}
};

TEST_F(MemoIntegration, FifteenSecondsBecomeAClipThatPlaysAndGoes)
{
	const std::string id = call();
	// The call is established already, so the settings alone are the reason for the refusal.
	EXPECT_EQ("off", capture(id).str("error"));
	allow();
	EXPECT_EQ("no_call", core.command("memo.capture",
					  "\"call\":\"nope\"").str("error"));
	ASSERT_TRUE(capture(id).boolean("ok"));
	// A second request during a capture succeeds but starts nothing new; the single "memo.clip"
	// counted below shows it.
	ASSERT_TRUE(capture(id).boolean("ok")); /* the same capture */

	// The capture alone takes 15 s, so the wait has to be well beyond that.
	Json clip = core.wait_event("memo.clip", ms(30000));
	ASSERT_TRUE(clip.valid());
	EXPECT_EQ(1u, core.events_named("memo.clip").size());
	const Json entry = clip.obj("clip");
	EXPECT_EQ(id, entry.str("call"));
	EXPECT_EQ("+15551230000", entry.str("number"));
	EXPECT_EQ("out", entry.str("dir"));
	EXPECT_EQ(15, entry.num("seconds"));
	EXPECT_EQ(entry.str("id") + ".opus", entry.str("file"));
	const std::string path = clip.str("path");
	EXPECT_EQ(0, system(("opusinfo " + path + " >/dev/null").c_str()));

	Json list = core.command("memo.list");
	EXPECT_NE(std::string::npos, list.text().find(entry.str("id")));

	const std::string cid = entry.str("id");
	Json play = core.command("memo.play", "\"clip\":\"" + cid +
				 "\",\"voices\":\"them\"");
	ASSERT_TRUE(play.boolean("ok")) << play.text();
	// The length may be slightly off 15 s, as audio is stored in whole packets.
	EXPECT_NEAR(15000, play.obj("data").num("duration_ms"), 100);
	EXPECT_TRUE(core.wait_event("memo.playback").valid());

	// Taken before the delete, so the playback event from the start of playing is not mistaken for
	// the one that reports the stop.
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("memo.delete", "\"clip\":\"" + cid +
				 "\"").boolean("ok"));
	const size_t stopped = index_of("memo.playback", from);
	const size_t changed = index_of("memo.changed", from);
	ASSERT_NE(SIZE_MAX, stopped);
	EXPECT_EQ("stopped", core.events()[stopped].str("state"));
	// The player lets go of the clip before the change of the list is announced.
	EXPECT_LT(stopped, changed);
	EXPECT_FALSE(file_exists(path));
	EXPECT_EQ("not_found", core.command("memo.play", "\"clip\":\"" + cid +
					    "\"").str("error"));
}

TEST_F(MemoIntegration, AShortCallLeavesNoClip)
{
	allow();
	const std::string id = call();
	ASSERT_TRUE(capture(id).boolean("ok"));
	const size_t n = core.event_count();
	// The condition is never true, which makes this a plain pause: the call goes on for 300 ms,
	// too short for a clip.
	core.wait_for([](const Json &) { return false; }, ms(300), n);
	command("call.hangup", id);
	ASSERT_TRUE(wait_state(id, "ended").valid());
	// Leaves 500 ms after the end of the call for a clip that should not come.
	core.wait_for([](const Json &) { return false; }, ms(500),
		      core.event_count());
	EXPECT_TRUE(core.events_named("memo.clip").empty());
	EXPECT_TRUE(core.events_named("memo.changed").empty());
}

TEST_F(MemoIntegration, NotesAndACutFile)
{
	EXPECT_TRUE(core.command("memo.note", "\"number\":\"+1555\","
				 "\"text\":\"called twice\"").boolean("ok"));
	EXPECT_NE(std::string::npos, core.command("memo.list").text().find(
		"\"number\":\"+1555\",\"text\":\"called twice\""));
	// An empty text removes the note.
	EXPECT_TRUE(core.command("memo.note", "\"number\":\"+1555\","
				 "\"text\":\"\"").boolean("ok"));
	EXPECT_EQ(std::string::npos,
		  core.command("memo.list").text().find("+1555"));
	// 65 characters are too long for a number.
	EXPECT_EQ("invalid", core.command("memo.note", "\"number\":\"" +
		std::string(65, '1') + "\"").str("error"));
	EXPECT_EQ("invalid", core.command("memo.note", "").str("error"));

	/* A clip of a real call, then cut in the middle of a page. */
	allow();
	const std::string id = call();
	ASSERT_TRUE(capture(id).boolean("ok"));
	const size_t n = core.event_count();
	// 1.5 s of capture is enough for a clip when the call is hung up, unlike the 300 ms of the
	// short call.
	core.wait_for([](const Json &) { return false; }, ms(1500), n);
	command("call.hangup", id);
	Json clip = core.wait_event("memo.clip", ms(10000));
	ASSERT_TRUE(clip.valid());
	const std::string path = clip.str("path");
	const std::string whole = read_text_file(path);
	// Keeps the subtraction below from wrapping around and leaves audio in the file after the cut.
	ASSERT_GT(whole.size(), 200u);
	ASSERT_EQ(0, truncate(path.c_str(), (off_t)(whole.size() - 37)));
	EXPECT_EQ("bad_file", core.command("memo.play", "\"clip\":\"" +
		clip.obj("clip").str("id") + "\"").str("error"));
}

TEST_F(MemoIntegration, TheIndexSurvivesARestart)
{
	ASSERT_TRUE(core.command("memo.note", "\"number\":\"+1666\","
				 "\"text\":\"kept\"").boolean("ok"));
	// A new run of the core can know the note only from what the first one left on disk.
	core.stop();
	start_core();
	EXPECT_NE(std::string::npos, core.command("memo.list").text().find(
		"\"number\":\"+1666\",\"text\":\"kept\""));
	EXPECT_TRUE(file_exists(dir.file("memo/index.json")));
}

} // namespace
