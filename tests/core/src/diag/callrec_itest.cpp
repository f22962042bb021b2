// Call recordings of real calls with sipp: the call's start, its SIP
// messages from the INVITE on, its notes and its audio, readable with the
// recipient's key; and the setting that switches recording off.
#include "../call_fixture.h"
#include "diag/callrec.h"
#include "svrec_reader.h"
#include "test_dirs.h"

#include <dirent.h>
#include <thread>

namespace {

class RecorderIntegration : public CallFixture {
protected:
	void start()
	{
		start_core(0, "},\"callrec\":{\"key\":\"" + keys.pub_b64 + "\"");
		add_line();
	}

	/* A call of a few seconds to a callee that echoes the audio. */
	std::string talk(ms length = ms(2000))
	{
		auto bob = callee();
		const std::string id = dial(peer(bob->port()));
		EXPECT_TRUE(wait_state(id, "established").valid());
		const size_t n = core.event_count();
		core.wait_for([](const Json &) { return false; }, length, n);
		command("call.hangup", id);
		EXPECT_TRUE(wait_state(id, "ended").valid());
		return id;
	}

	std::string folder() const { return dir.path() + "/callrec"; }

	/* The recordings once the writer thread has caught up with the
	 * calls so far (it opens a call's file with the call's first job,
	 * which a loaded machine may run well after the call ended); empty
	 * when none comes within 20 s. */
	std::vector<std::string> written() const
	{
		for (int i = 0; i < 400 && files_ending(folder(), ".svrec").empty(); i++)
			std::this_thread::sleep_for(ms(50));
		return files_ending(folder(), ".svrec");
	}

	svrec::KeyPair keys;
};

TEST_F(RecorderIntegration, CallStartSipNotesAndAudio)
{
	start();
	const std::string id = talk();
	core.stop();

	const auto files = files_ending(folder(), ".svrec");
	ASSERT_EQ(1u, files.size());
	const svrec::File f = svrec::read(files[0], keys);
	ASSERT_FALSE(f.tag_failed);
	ASSERT_GT(f.records.size(), 3u);
	std::string kinds;
	for (size_t i = 0; i < 8 && i < f.records.size(); i++)
		kinds += std::to_string(f.records[i].kind) + " ";
	SCOPED_TRACE("first records: " + kinds);
	EXPECT_EQ(1, f.records[0].kind);
	Json start(f.records[0].payload);
	EXPECT_EQ(id, start.str("call"));
	EXPECT_EQ("out", start.str("dir"));
	EXPECT_TRUE(start.has("version") && start.has("unix_ms"));

	/* The INVITE that went out before the call had its first event
	 * follows the start record, with the time it was sent. */
	ASSERT_EQ(8, f.records[1].kind);
	EXPECT_EQ(0u, f.records[1].payload.find(std::string("\x01\0\0\0", 4) +
						"INVITE "));
	EXPECT_LE(f.records[1].time_us, f.records[0].time_us);

	size_t notes = 0, byes = 0;
	for (const auto &r : f.records) {
		notes += r.kind == 7 &&
			 r.payload.find("\"ev\":\"call.state\"") != std::string::npos;
		byes += r.kind == 8 && r.payload.find("BYE ") == 4;
	}
	EXPECT_GE(notes, 2u);
	EXPECT_EQ(1u, byes);
	EXPECT_EQ(255, f.records.back().kind);

	uint32_t rate = 0;
	const auto played = svrec::decode(f, 0, &rate);
	EXPECT_GT(played.size(), (size_t)rate);
	EXPECT_FALSE(svrec::decode(f, 2).empty());
}

TEST_F(RecorderIntegration, SwitchedOffNoNewFilesAndOldOnesGo)
{
	start();
	talk(ms(500));
	ASSERT_EQ(1u, written().size());

	Json r = core.command("settings.set",
			      "\"key\":\"diag.call_recording\",\"value\":false");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_TRUE(files_ending(folder(), ".svrec").empty());
	talk(ms(500));
	core.stop();
	EXPECT_TRUE(files_ending(folder(), ".svrec").empty());
}

TEST_F(RecorderIntegration, RetentionSettingsOutOfRangeAreIgnored)
{
	start();
	struct Step {
		const char *key;
		const char *value;
		uint32_t hours;
		uint64_t mb;
	} const steps[] = {
		{"diag.call_recording_hours", "0", 24, 1024},
		{"diag.call_recording_hours", "48", 48, 1024},
		{"diag.call_recording_hours", "169", 48, 1024},
		{"diag.call_recording_hours", "\"12\"", 48, 1024},
		{"diag.call_recording_max_mb", "20", 48, 1024},
		{"diag.call_recording_max_mb", "50", 48, 50},
		{"diag.call_recording_max_mb", "10241", 48, 50},
	};
	for (const Step &s : steps) {
		core.command("settings.set", std::string("\"key\":\"") + s.key +
			     "\",\"value\":" + s.value);
		EXPECT_EQ(s.hours, callrec_hours()) << s.key << " " << s.value;
		EXPECT_EQ(s.mb << 20, callrec_max_bytes())
			<< s.key << " " << s.value;
	}
}

} // namespace
