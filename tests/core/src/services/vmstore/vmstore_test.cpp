// The voicemail store against the local service: the commands' checks,
// the requests they send, the events of each reply, and the play-back of
// a downloaded message through the file audio driver.
#include "service_fixture.h"
#include "wav_bytes.h"

#include <sys/stat.h>

namespace {

// Drives the voicemail commands of a running core against the local service and checks both sides:
// the requests the service logged and the events the core told. A command's answer only says
// whether it was taken up; the outcome follows as an event. Tests therefore note
// core.event_count() before a command and wait from that index. Commands that reach the service
// need active() first, and play() puts a message on the service and returns once it is heard.
class Vmstore : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		start_core();
	}
	void active()
	{
		enrol_by_key();
	}
	Json cmd(const std::string &name, const std::string &args = "")
	{
		return core.command("voicemail." + name, args);
	}
	/* The next playback event in that state from index from on. */
	Json playback(const std::string &state, size_t from)
	{
		return wait_with("voicemail.playback", "state", state, from);
	}
	/* Plays a message of ms milliseconds and waits until it plays. */
	void play(const std::string &id, uint32_t len_ms)
	{
		service.voicemail().add_message(id, "1", svc::wav_tone(8000, 1, len_ms));
		// Taken before the command, so that an event told before the answer is read is still
		// found.
		const size_t from = core.event_count();
		ASSERT_TRUE(cmd("play", "\"message\":\"" + id + "\"").boolean("ok"));
		const Json ev = playback("playing", from);
		ASSERT_TRUE(ev.valid());
		EXPECT_EQ(id, ev.str("id"));
		EXPECT_EQ(len_ms, ev.num("duration_ms"));
	}
	// Looks at the events told so far and doesn't wait, so it suits events that come before a
	// command's answer.
	std::vector<Json> playbacks_since(size_t from)
	{
		std::vector<Json> out;
		const auto all = core.events();
		for (size_t i = from; i < all.size(); i++)
			if (all[i].str("ev") == "voicemail.playback")
				out.push_back(all[i]);
		return out;
	}
};

TEST_F(Vmstore, BadArgumentsAreRefusedWithoutARequest)
{
	active();
	// Enrolling has already made requests, so the log is compared with this count and not with
	// zero.
	const size_t before = service.routes().log().size();
	// Types count as well as values: a slot is a number or the text "name", so "3" and "10" as
	// text are refused. "name" can be played or deleted but not made active, and null must be
	// written out, as leaving the slot away is refused too. The first "mark" names a message but
	// neither flag to change.
	struct Case {
		const char *cmd, *args;
	} cases[] = {
		{"list", "\"status\":\"New\""},
		{"list", "\"status\":\"\""},
		{"list", "\"line\":\"12345678\""},
		{"list", "\"line\":\"12a\""},
		{"list", "\"line\":-1"},
		{"play", "\"message\":\"xyz\""},
		{"play", ""},
		{"play", "\"message\":\"0123456789012345678901234567890123456789a\""},
		{"mark", "\"message\":\"ab\""},
		{"mark", "\"message\":\"ab/..\",\"read\":true"},
		{"delete", "\"message\":\"a b\""},
		{"greetings", "\"line\":true"},
		{"greeting_play", "\"slot\":0"},
		{"greeting_play", "\"slot\":\"10\""},
		{"greeting_play", "\"slot\":\"Name\""},
		{"greeting_delete", "\"slot\":10"},
		{"greeting_active", "\"slot\":0"},
		{"greeting_active", "\"slot\":10"},
		{"greeting_active", "\"slot\":\"name\""},
		{"greeting_active", "\"slot\":\"3\""},
		{"greeting_active", ""},
		{"seek", "\"position_ms\":\"1\""},
	};
	for (const Case &c : cases) {
		const Json r = cmd(c.cmd, c.args);
		EXPECT_FALSE(r.boolean("ok")) << c.cmd << " " << c.args;
		EXPECT_EQ("invalid", r.str("error")) << c.cmd << " " << c.args;
	}
	EXPECT_EQ(before, service.routes().log().size());
}

TEST_F(Vmstore, RequestsNeedAnActiveComputer)
{
	// Without active() the requests are refused in the answer itself, so there is no event to wait
	// for.
	EXPECT_EQ("not_active", cmd("list").str("error"));
	EXPECT_EQ("not_active", cmd("greetings").str("error"));
	EXPECT_EQ("not_playing", cmd("pause").str("error"));
	EXPECT_EQ("not_playing", cmd("resume").str("error"));
	EXPECT_EQ("not_playing", cmd("seek", "\"position_ms\":0").str("error"));
	// Stop succeeds with nothing loaded, unlike pause, resume and seek, and tells no playback
	// event.
	EXPECT_TRUE(cmd("stop").boolean("ok"));
	EXPECT_TRUE(core.events_named("voicemail.playback").empty());
}

TEST_F(Vmstore, ListsMarksAndDeletesWithTheTagEchoed)
{
	active();
	size_t from = core.event_count();
	ASSERT_TRUE(cmd("list", "\"status\":\"new\",\"line\":1001,\"tag\":\"t\"")
			    .boolean("ok"));
	Json ev = wait("voicemail.messages", from);
	EXPECT_EQ(2u, ev.obj("messages").count());
	EXPECT_EQ("t", ev.str("tag"));
	// The line given as a number is sent like one given as text, and the tag stays in the core: it
	// is echoed in the event but not sent.
	EXPECT_EQ("status=new&line=1001",
		  service.routes().requests("GET", "/v1/voicemail/messages")
			  .at(0).query);

	from = core.event_count();
	ASSERT_TRUE(cmd("mark", "\"message\":\"a1b2-0001\",\"saved\":true")
			    .boolean("ok"));
	ev = wait("voicemail.updated", from);
	EXPECT_TRUE(ev.boolean("saved"));
	// No tag was given, so the event has no such member at all, not an empty one.
	EXPECT_FALSE(ev.has("tag"));
	const auto patch = service.routes().requests("PATCH",
						     "/v1/voicemail/messages/*");
	// Only the flag that was given is sent; "read" is left out and not sent as false.
	EXPECT_EQ("{\"saved\":true}", patch.at(0).body);
	EXPECT_EQ("application/json", patch.at(0).header("Content-Type"));

	from = core.event_count();
	ASSERT_TRUE(cmd("delete", "\"message\":\"a1b2-0002\",\"tag\":\"d\"")
			    .boolean("ok"));
	ev = wait("voicemail.deleted", from);
	EXPECT_EQ("a1b2-0002", ev.str("id"));
	EXPECT_EQ("d", ev.str("tag"));

	/* Deleted once, the second time the service no longer knows it. */
	from = core.event_count();
	// The command is still answered ok, since only the service can tell that the message is gone.
	ASSERT_TRUE(cmd("delete", "\"message\":\"a1b2-0002\"").boolean("ok"));
	ev = wait("voicemail.error", from);
	EXPECT_EQ("delete", ev.str("op"));
	EXPECT_EQ("not_found", ev.str("code"));
	EXPECT_EQ(404, ev.num("status"));
}

TEST_F(Vmstore, TheActiveGreetingIsANumberOrNull)
{
	active();
	size_t from = core.event_count();
	ASSERT_TRUE(cmd("greeting_active", "\"slot\":null,\"line\":\"1001\"")
			    .boolean("ok"));
	Json ev = wait("voicemail.greetings", from);
	// The member must be present with a null value; a missing one would not tell that no greeting
	// is active.
	EXPECT_EQ(ODICT_NULL, ev.type("active_slot"));
	auto put = service.routes().requests("PUT",
					     "/v1/voicemail/greetings/active");
	EXPECT_EQ("{\"slot\":null}", put.at(0).body);
	EXPECT_EQ("line=1001", put.at(0).query);

	from = core.event_count();
	ASSERT_TRUE(cmd("greeting_active", "\"slot\":2").boolean("ok"));
	ev = wait("voicemail.greetings", from);
	EXPECT_EQ(2, ev.num("active_slot"));
	// The service keeps the slot as text, the event above has it as a number.
	EXPECT_EQ("2", service.voicemail().active_slot());
}

TEST_F(Vmstore, ADeletedGreetingFetchesTheListAgain)
{
	active();
	const size_t from = core.event_count();
	ASSERT_TRUE(cmd("greeting_delete", "\"slot\":\"name\",\"tag\":\"g\"")
			    .boolean("ok"));
	const Json ev = wait("voicemail.greetings", from);
	// The tag was given to the delete but arrives with the list, so it is carried over to the
	// request that follows.
	EXPECT_EQ("g", ev.str("tag"));
	EXPECT_EQ(2u, ev.obj("slots").count());
	// One delete leads to exactly one fetch.
	EXPECT_EQ(1u, service.routes().count("GET", "/v1/voicemail/greetings"));
}

TEST_F(Vmstore, FailedRepliesNameTheirCode)
{
	active();
	// A code in the body is passed on, as "mailbox_locked" is, except that 404 is told as
	// "not_found" whatever its body says. A body without a readable code gives "failed". So do 201
	// and a 200 whose body isn't JSON: a success status alone isn't enough for a list.
	struct Case {
		svc::Scripted reply;
		const char *code;
		int status;
	} cases[] = {
		{{500, "{\"error\":{\"code\":\"mailbox_locked\"}}"}, "mailbox_locked", 500},
		{{503, "busy"}, "failed", 503},
		{{404, "{\"error\":{\"code\":\"gone\"}}"}, "not_found", 404},
		{{201, "{}"}, "failed", 201},
		{{200, "not json"}, "failed", 200},
	};
	for (const Case &c : cases) {
		// Removes the reply of the case before, which would otherwise still be scripted for the
		// same path.
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/voicemail/messages", c.reply);
		const size_t from = core.event_count();
		ASSERT_TRUE(cmd("list", "\"tag\":\"x\"").boolean("ok"));
		const Json ev = wait("voicemail.error", from);
		EXPECT_EQ("list", ev.str("op"));
		EXPECT_EQ(c.code, ev.str("code")) << c.reply.body;
		EXPECT_EQ(c.status, ev.num("status")) << c.reply.body;
		EXPECT_EQ("x", ev.str("tag"));
	}
	service.routes().clear_scripts();
	// From here on no reply can come. The command is still taken up, and the error carries no
	// status because there was no HTTP answer to take one from.
	service.stop();
	const size_t from = core.event_count();
	ASSERT_TRUE(cmd("greetings").boolean("ok"));
	const Json ev = wait("voicemail.error", from);
	EXPECT_EQ("unreachable", ev.str("code"));
	EXPECT_FALSE(ev.has("status"));
}

TEST_F(Vmstore, AMessagePlaysToItsEnd)
{
	active();
	// Taken before play(), since 600 ms of audio may be over by the time play() returns.
	size_t from = core.event_count();
	play("cafe-01", 600);
	const Json done = playback("done", from);
	ASSERT_TRUE(done.valid());
	// The last position is the exact duration, not the last one measured on the way.
	EXPECT_EQ(600, done.num("position_ms"));
	struct stat sb = {};
	ASSERT_EQ(0, stat(data_file("voicemail/message.wav").c_str(), &sb));
	// Message and folder are for the owner only: 0600 for the file, 0700 for the directory.
	EXPECT_EQ(0600u, sb.st_mode & 0777);
	ASSERT_EQ(0, stat(data_file("voicemail").c_str(), &sb));
	EXPECT_EQ(0700u, sb.st_mode & 0777);
	/* Unloaded at the end. */
	EXPECT_EQ("not_playing", cmd("pause").str("error"));
}

TEST_F(Vmstore, PauseResumeAndSeek)
{
	active();
	// Long enough that the message can't end by itself during the steps below.
	play("cafe-02", 60000);

	size_t from = core.event_count();
	ASSERT_TRUE(cmd("pause").boolean("ok"));
	ASSERT_TRUE(playback("paused", from).valid());
	// The index is taken before the second pause, so the count of two events below also shows that
	// pausing twice tells nothing new.
	from = core.event_count();
	EXPECT_TRUE(cmd("pause").boolean("ok"));

	/* Seeks while paused move the frozen position only. */
	ASSERT_TRUE(cmd("seek", "\"position_ms\":-500").boolean("ok"));
	// Positions are held within the message: -500 becomes 0 and 90000 becomes 60000, the duration.
	// Reaching the end while paused doesn't finish it.
	ASSERT_TRUE(cmd("seek", "\"position_ms\":90000").boolean("ok"));
	// Read without waiting, which works because a seek tells its event before its answer.
	auto evs = playbacks_since(from);
	ASSERT_EQ(2u, evs.size());
	EXPECT_EQ("paused", evs[0].str("state"));
	EXPECT_EQ(0, evs[0].num("position_ms"));
	EXPECT_EQ("paused", evs[1].str("state"));
	EXPECT_EQ(60000, evs[1].num("position_ms"));

	ASSERT_TRUE(cmd("seek", "\"position_ms\":1000").boolean("ok"));
	from = core.event_count();
	ASSERT_TRUE(cmd("resume").boolean("ok"));
	const Json resumed = playback("playing", from);
	// Play-back goes on from the position sought while paused. Some time may pass before the
	// event, so only the bounds are fixed.
	EXPECT_GE(resumed.num("position_ms"), 1000);
	EXPECT_LT(resumed.num("position_ms"), 60000);

	/* Resume while playing: nothing happens. */
	from = core.event_count();
	EXPECT_TRUE(cmd("resume").boolean("ok"));
	// Position reports may still arrive, so the events are checked for their state and not for
	// their absence.
	for (const Json &e : playbacks_since(from))
		EXPECT_EQ("playing", e.str("state"));

	/* Past the end while playing: done, at the duration. */
	from = core.event_count();
	ASSERT_TRUE(cmd("seek", "\"position_ms\":61000").boolean("ok"));
	const Json done = playback("done", from);
	EXPECT_EQ(60000, done.num("position_ms"));
	EXPECT_EQ("not_playing", cmd("resume").str("error"));
}

TEST_F(Vmstore, DeletingThePlayingMessageStopsItFirst)
{
	active();
	play("cafe-03", 60000);
	// Taken after play(), so that only what the delete causes is looked at.
	const size_t from = core.event_count();
	ASSERT_TRUE(cmd("delete", "\"message\":\"cafe-03\"").boolean("ok"));
	/* "stopped" is told before the command's result. */
	bool stopped = false;
	for (const Json &e : playbacks_since(from))
		stopped |= e.str("state") == "stopped";
	EXPECT_TRUE(stopped);
	EXPECT_TRUE(wait("voicemail.deleted", from).valid());
}

TEST_F(Vmstore, ANewDownloadReplacesThePlayingOne)
{
	active();
	play("cafe-04", 60000);
	size_t from = core.event_count();
	// The service has a greeting of 1500 ms in slot 1. Messages and greetings share one player, so
	// loading it ends the message.
	ASSERT_TRUE(cmd("greeting_play", "\"slot\":1").boolean("ok"));
	const Json stopped = playback("stopped", from);
	EXPECT_EQ("cafe-04", stopped.str("id"));
	const Json playing = playback("playing", from);
	// For a greeting the id is its slot, as text.
	EXPECT_EQ("1", playing.str("id"));
	EXPECT_EQ(1500, playing.num("duration_ms"));

	/* A download that is not 16-bit PCM stops play-back and fails as a
	 * bad file. */
	service.routes().script("GET", "/v1/voicemail/messages/*/audio",
				{200, "RIFF but not a wave"});
	// The greeting is still loaded at this point, so the failed download must also leave nothing
	// to pause.
	from = core.event_count();
	ASSERT_TRUE(cmd("play", "\"message\":\"cafe-04\"").boolean("ok"));
	EXPECT_EQ("unsupported", wait("voicemail.error", from).str("code"));
	EXPECT_EQ("not_playing", cmd("pause").str("error"));
}

/* Audio that is not usable (not a WAV file, one in another format, one
 * whose header's sizes run past its end) is a bad file, told at once; the
 * core answers the next command. */
TEST_F(Vmstore, ABadAudioFileIsToldAndTheCoreGoesOn)
{
	active();
	// The second one is well formed but 24-bit: its three data bytes are one whole sample, so the
	// format alone is the reason to refuse it.
	const std::string bad[] = {
		"not audio at all",
		wavbytes::riff(wavbytes::chunk("fmt ", wavbytes::fmt_body(1, 1, 8000, 24)) +
			       wavbytes::chunk("data", "abc")),
		wavbytes::runaway_sizes(),
		wavbytes::no_data_chunk(),
	};
	int n = 0;
	for (const std::string &bytes : bad) {
		// Each file gets an id of its own, "bad-01" to "bad-04", so no case can be served the
		// audio of another.
		const std::string id = "bad-0" + std::to_string(++n);
		SCOPED_TRACE(id);
		service.voicemail().add_message(id, "1", bytes);
		const size_t from = core.event_count();
		ASSERT_TRUE(cmd("play", "\"message\":\"" + id + "\"").boolean("ok"));
		const Json err = wait("voicemail.error", from);
		EXPECT_EQ("unsupported", err.str("code"));
		EXPECT_EQ("play", err.str("op"));
		EXPECT_EQ("not_playing", cmd("pause").str("error"));
	}
}

TEST_F(Vmstore, TransferToVoicemailNeedsAKnownCall)
{
	// The extension is a good one, so the unknown call is the only reason to refuse. The computer
	// isn't enrolled, and the answer doesn't depend on it.
	const Json r = core.command("call.transfer_to_voicemail",
				    "\"call\":\"nope\",\"extension\":\"204\"");
	EXPECT_EQ("not_found", r.str("error"));
}

} // namespace
