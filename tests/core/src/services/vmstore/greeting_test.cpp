// Greetings made on this computer, against the local service: WAV files
// imported into the draft (and the ones refused), the draft played back,
// and the draft uploaded into a slot.
#include "service_fixture.h"
#include "wav_bytes.h"

#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace {

/* A PCM WAV file: a 440 Hz tone of amplitude amp (0: silence) for ms. */
std::string wav(uint32_t rate, uint16_t ch, uint16_t bits, uint32_t ms,
		double amp)
{
	return svc::wav_tone(rate, ch, ms, amp, bits);
}

class Greeting : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		start_core();
	}
	std::string file(const std::string &name, const std::string &bytes)
	{
		const std::string path = dir.path() + "/" + name;
		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	}
	Json import(const std::string &path)
	{
		return core.command("voicemail.greeting_import",
				    "\"file\":\"" + path + "\"");
	}
	/* The peak of the 16-bit samples of a WAV file, and its length. */
	static int wav_peak(const std::string &bytes, size_t *samples)
	{
		int p = 0;
		*samples = (bytes.size() - 44) / 2;
		for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
			const int16_t s = (int16_t)((uint8_t)bytes[i] |
						    ((uint8_t)bytes[i + 1] << 8));
			p = std::max(p, std::abs((int)s));
		}
		return p;
	}
};

TEST_F(Greeting, AnImportedFileBecomesANormalisedDraft)
{
	EXPECT_EQ("no_draft", core.command("voicemail.draft_play").str("error"));
	const size_t from = core.event_count();
	ASSERT_TRUE(import(file("hello.wav", wav(44100, 2, 16, 3000, 6000)))
			    .boolean("ok"));
	const Json ready = wait_with("voicemail.recording", "state", "ready",
				     from);
	EXPECT_GE(ready.num("duration_ms"), 3000);
	EXPECT_LE(ready.num("duration_ms"), 3300);

	ASSERT_TRUE(core.command("voicemail.draft_play").boolean("ok"));
	const Json playing = wait_with("voicemail.playback", "state", "playing",
				       from);
	EXPECT_EQ("draft", playing.str("id"));
	EXPECT_EQ(ready.num("duration_ms"), playing.num("duration_ms"));

	std::ifstream in(data_file("voicemail/draft.wav"), std::ios::binary);
	const std::string bytes((std::istreambuf_iterator<char>(in)), {});
	size_t n = 0;
	EXPECT_NEAR(0.708 * 32768, wav_peak(bytes, &n), 2);
	EXPECT_EQ((size_t)ready.num("duration_ms") * 8, n);
	EXPECT_EQ(8000u, (uint8_t)bytes[24] | ((uint8_t)bytes[25] << 8));
	struct stat sb = {};
	ASSERT_EQ(0, stat(data_file("voicemail/draft.wav").c_str(), &sb));
	EXPECT_EQ(0600u, sb.st_mode & 0777);
}

TEST_F(Greeting, RefusedImportsKeepTheDraft)
{
	ASSERT_TRUE(import(file("ok.wav", wav(8000, 1, 16, 2000, 8000)))
			    .boolean("ok"));
	struct Case {
		std::string path;
		const char *error;
	} cases[] = {
		{file("24bit.wav", wav(8000, 1, 24, 2000, 8000)), "unsupported"},
		{file("3ch.wav", wav(8000, 3, 16, 2000, 8000)), "unsupported"},
		{file("4k.wav", wav(4000, 1, 16, 2000, 8000)), "unsupported"},
		{file("text.wav", "not a wave file"), "unsupported"},
		/* Headers whose sizes run past the file's end: refused at
		 * once, and the core goes on answering. */
		{file("runaway.wav", wavbytes::runaway_sizes()), "unsupported"},
		{file("nodata.wav", wavbytes::no_data_chunk()), "unsupported"},
		{dir.path() + "/none.wav", "unsupported"},
		{"", "unsupported"},
		{file("quiet.wav", wav(16000, 1, 16, 3000, 0)), "silence"},
		{file("short.wav", wav(16000, 1, 16, 300, 8000)), "silence"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.error, import(c.path).str("error")) << c.path;
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("voicemail.draft_play").boolean("ok"));
	EXPECT_EQ(2000, wait_with("voicemail.playback", "state", "playing",
				  from).num("duration_ms"));
}

/* Two minutes of samples to read, judge and even out: seconds under the
 * sanitizers at load, so the import and its playback are waited for
 * with a generous bound. */
TEST_F(Greeting, TwoMinutesOfVoiceIsTooLongAndKeepsItsStart)
{
	const std::chrono::seconds whole(120);
	const std::string path = file("long.wav", wav(8000, 1, 16, 120000, 8000));
	EXPECT_EQ("too_long", core.command("voicemail.greeting_import",
					   "\"file\":\"" + path + "\"", whole)
				      .str("error"));
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("voicemail.draft_play", "", whole).boolean("ok"));
	EXPECT_EQ(120000, wait_with("voicemail.playback", "state", "playing",
				    from, whole).num("duration_ms"));
	ASSERT_TRUE(core.command("voicemail.stop", "", whole).boolean("ok"));
}

TEST_F(Greeting, TheDraftIsSavedIntoASlot)
{
	ASSERT_TRUE(import(file("g.wav", wav(16000, 1, 16, 1000, 8000)))
			    .boolean("ok"));
	EXPECT_EQ("invalid", core.command("voicemail.greeting_save",
					  "\"slot\":0").str("error"));
	EXPECT_EQ("not_active", core.command("voicemail.greeting_save",
					     "\"slot\":3").str("error"));
	enrol_by_key();
	service.routes().script("PUT", "/v1/voicemail/greetings/*", {204, ""});
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("voicemail.greeting_save",
				 "\"slot\":3,\"line\":\"1001\",\"tag\":\"s\"")
			    .boolean("ok"));
	const Json ev = wait("voicemail.greetings", from);
	EXPECT_EQ("s", ev.str("tag"));
	const auto puts = service.routes().requests("PUT",
						    "/v1/voicemail/greetings/*");
	ASSERT_EQ(1u, puts.size());
	EXPECT_EQ("/v1/voicemail/greetings/3", puts[0].path);
	EXPECT_EQ("line=1001", puts[0].query);
	EXPECT_EQ("audio/wav", puts[0].header("Content-Type"));
	EXPECT_EQ(0u, puts[0].body.rfind("RIFF", 0));
	EXPECT_EQ("line=1001", service.routes().requests(
		"GET", "/v1/voicemail/greetings").at(0).query);

	/* A refused upload is told. */
	service.routes().clear_scripts();
	service.routes().script("PUT", "/v1/voicemail/greetings/*",
				{413, "{\"error\":{\"code\":\"too_big\"}}"}, 1);
	const size_t again = core.event_count();
	ASSERT_TRUE(core.command("voicemail.greeting_save", "\"slot\":\"name\"")
			    .boolean("ok"));
	const Json err = wait("voicemail.error", again);
	EXPECT_EQ("greeting_save", err.str("op"));
	EXPECT_EQ("too_big", err.str("code"));
}

} // namespace
