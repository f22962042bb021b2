// The call recorder through its tap hooks, as the audio path drives them:
// what the file holds (read back with the recipient's private key), what
// is not written, the 96 kHz warning, retention, and references shared
// with the writer thread.
#include "audio.h"
#include "corefeatures.h"
#include "diag/callrec.h"
#include "svrec_reader.h"
#include "test_dirs.h"

#include "../../../ua/src/audio_util.h"
#include "../../../ua/src/log_capture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class Recorder : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, callrec_start(dir.path().c_str(),
					   keys.pub_b64.c_str()));
		ASSERT_STREQ((dir.path() + "/callrec").c_str(), callrec_dir());
	}
	void TearDown() override { callrec_close(); }

	void *new_call()
	{
		void *st = nullptr;
		EXPECT_EQ(0, callrec_tap()->alloc(&st, nullptr, nullptr));
		EXPECT_NE(nullptr, st);
		return st;
	}

	/* 20 ms frames of a tone into the hook of stream s. */
	static void frames(void *st, unsigned s, uint32_t srate, uint8_t ch,
			   int count, double freq = 440)
	{
		const size_t n = srate / 50;
		const auto tone = sine(freq, srate, n * (size_t)count, 8000);
		for (int i = 0; i < count; i++) {
			std::vector<int16_t> v;
			for (size_t k = 0; k < n; k++)
				for (uint8_t c = 0; c < ch; c++)
					v.push_back(tone[(size_t)i * n + k]);
			struct auframe af;
			auframe_init(&af, SAMPFMT_S16LE, v.data(), v.size(),
				     srate, ch);
			if (s == 0)
				callrec_tap()->play_frame(st, &af);
			else
				callrec_tap()->capture_frame(st, &af, s == 2);
		}
	}

	/* Ends the call and lets the writer finish: the one recording. */
	std::string finish(void *st)
	{
		mem_deref(st);
		callrec_close();
		const auto files = files_ending(dir.path() + "/callrec", ".svrec");
		return files.size() == 1 ? files[0] : "";
	}

	static size_t count(const svrec::File &f, uint8_t kind, int stream = -1)
	{
		size_t n = 0;
		for (const auto &r : f.records)
			n += r.kind == kind && (stream < 0 || r.stream == stream);
		return n;
	}

	TempDir dir;
	svrec::KeyPair keys;
};

TEST_F(Recorder, FileOpensWithTheRecipientKeyAndItsAudioDecodes)
{
	void *st = new_call();
	frames(st, 0, 48000, 1, 50);
	frames(st, 2, 16000, 1, 50, 1000);
	struct rtp_header hdr = {};
	hdr.pt = 111;
	hdr.seq = 7;
	hdr.m = true;
	const uint8_t payload[3] = {1, 2, 3};
	callrec_tap()->rtp_recv(st, &hdr, payload, sizeof(payload));
	callrec_tap()->rtp_send(st, 101, 160, false, payload, 1);
	const std::string path = finish(st);
	ASSERT_FALSE(path.empty());

	const svrec::File f = svrec::read(path, keys);
	ASSERT_TRUE(f.header_ok);
	EXPECT_EQ(0, f.header.compare(0, 8, std::string("SVREC1\0\0", 8)));
	ASSERT_FALSE(f.tag_failed);
	ASSERT_GE(f.chunks, 1u);
	EXPECT_EQ(255, f.records.back().kind);
	EXPECT_EQ(50u, count(f, 2, 0));
	EXPECT_EQ(50u, count(f, 6, 0));
	EXPECT_EQ(1u, count(f, 3));
	EXPECT_EQ(1u, count(f, 10));
	std::string rtp, rtp_out;
	for (const auto &r : f.records) {
		rtp += r.kind == 3 ? r.payload : "";
		rtp_out += r.kind == 10 ? r.payload : "";
	}
	EXPECT_EQ(std::string("\x6f\x01\x07\x00", 4), rtp.substr(0, 4));
	EXPECT_EQ(std::string("\x65\x00\x00\x00\xa0\x00\x00\x00\x01", 9),
		  rtp_out);

	uint32_t rate = 0;
	const auto far = svrec::decode(f, 0, &rate);
	EXPECT_EQ(48000u, rate);
	ASSERT_EQ(48000u, far.size());
	EXPECT_GT(steady_tone_amplitude(far.data() + 4800, 38400, 440, 48000),
		  4000);
	const auto sent = svrec::decode(f, 2, &rate);
	EXPECT_EQ(16000u, rate);
	EXPECT_GT(steady_tone_amplitude(sent.data() + 1600, 12800, 1000,
					16000), 4000);
}

/* The header is the associated data of every chunk, and a stranger's key
 * fails on the first tag. */
TEST_F(Recorder, WrongKeyOrHeaderFailsOnTheFirstTag)
{
	void *st = new_call();
	frames(st, 0, 48000, 1, 10);
	const std::string path = finish(st);
	ASSERT_FALSE(path.empty());

	svrec::KeyPair stranger;
	const svrec::File wrong = svrec::read(path, stranger);
	EXPECT_TRUE(wrong.tag_failed);
	EXPECT_EQ(0u, wrong.failed_chunk);

	std::string other = svrec::read(path, keys).header;
	other[9] ^= 1; /* key id */
	const svrec::File moved = svrec::read(path, keys, other);
	EXPECT_TRUE(moved.tag_failed);
	EXPECT_EQ(0u, moved.failed_chunk);
}

/* A file cut after a whole chunk still reads, without its end record. */
TEST_F(Recorder, CutAfterAChunkStillReads)
{
	void *st = new_call();
	frames(st, 0, 48000, 1, 500);
	const std::string path = finish(st);
	const svrec::File whole = svrec::read(path, keys);
	ASSERT_GE(whole.chunks, 2u);
	const std::string bytes = read_text_file(path);
	const size_t first = 48 + 4 + svrec::le32(
		(const uint8_t *)bytes.data() + 48);
	ASSERT_TRUE(write_text_file(path, bytes.substr(0, first)));
	const svrec::File cut = svrec::read(path, keys);
	EXPECT_FALSE(cut.tag_failed);
	EXPECT_EQ(1u, cut.chunks);
	EXPECT_FALSE(cut.records.empty());
	EXPECT_NE(255, cut.records.back().kind);
}

TEST_F(Recorder, CallWithoutMediaLeavesNoFile)
{
	void *quiet = new_call();
	mem_deref(quiet);
	void *odd = new_call();
	int32_t s32[960] = {};
	struct auframe af;
	auframe_init(&af, SAMPFMT_S32LE, s32, 960, 48000, 1);
	callrec_tap()->play_frame(odd, &af); /* description only */
	EXPECT_EQ("", finish(odd));
	EXPECT_TRUE(files_ending(dir.path() + "/callrec", ".svrec").empty());
}

TEST_F(Recorder, StereoFramesAndAnUnknownRate)
{
	LogCapture log;
	void *st = new_call();
	frames(st, 0, 48000, 2, 25);
	frames(st, 1, 96000, 1, 25);
	const std::string path = finish(st);
	EXPECT_TRUE(log.has("callrec: no Opus for 96000 Hz 1 ch\n",
			    LEVEL_WARN));

	const svrec::File f = svrec::read(path, keys);
	EXPECT_EQ(0u, count(f, 2, 1));
	EXPECT_EQ(25u, count(f, 6, 1));
	uint8_t ch = 0;
	const auto pcm = svrec::decode(f, 0, nullptr, &ch);
	EXPECT_EQ(2, ch);
	EXPECT_EQ(25u * 1920, pcm.size());
}

TEST(RecorderRetention, OldestGoFirstButNeverTheProtectedFile)
{
	TempDir dir;
	const time_t now = time(nullptr);
	auto make = [&](const std::string &name, size_t size, time_t age) {
		const std::string p = dir.file(name);
		write_text_file(p, std::string(size, 'x'));
		struct utimbuf t = {now - age, now - age};
		utime(p.c_str(), &t);
		return p;
	};
	const std::string old = make("a.svrec", 10, 30 * 3600);
	const std::string b = make("b.svrec", 100, 3000);
	const std::string c = make("c.SVREC", 100, 2000);
	const std::string d = make("d.svrec", 100, 1000);
	const std::string other = make("keep.txt", 10, 90 * 3600);
	const std::string tiny = make(".svrec", 10, 90 * 3600);

	/* 24 hours, 200 bytes: the day-old file by age, then b by size;
	 * b is protected, so c goes instead. */
	callrec_sweep(dir.path().c_str(), 24, 200, b.c_str());
	EXPECT_FALSE(file_exists(old));
	EXPECT_TRUE(file_exists(b));
	EXPECT_FALSE(file_exists(c));
	EXPECT_TRUE(file_exists(d));
	EXPECT_TRUE(file_exists(other));
	EXPECT_TRUE(file_exists(tiny));
}

/* A recording dated a year ahead was made before the clock was set back:
 * it is dated now, so that it goes its hours from now, not in a year. */
TEST(RecorderRetention, ARecordingDatedAheadIsKeptItsHoursFromNow)
{
	TempDir dir;
	const time_t now = time(nullptr);
	const std::string p = dir.file("ahead.svrec");
	write_text_file(p, "x");
	struct utimbuf t = {now + 365 * 86400, now + 365 * 86400};
	ASSERT_EQ(0, utime(p.c_str(), &t));
	callrec_sweep(dir.path().c_str(), 24, 1000, nullptr);
	struct stat st;
	ASSERT_EQ(0, stat(p.c_str(), &st));
	EXPECT_GE(st.st_mtime, now);
	EXPECT_LE(st.st_mtime, time(nullptr));
}

/* Jobs hold references to their recording while the call's state is
 * released on another thread: the last reference, wherever it goes,
 * closes the file once. */
TEST(RecorderRace, ReferencesSharedWithTheWriter)
{
	TempDir dir;
	svrec::KeyPair keys;
	ASSERT_EQ(0, callrec_start(dir.path().c_str(), keys.pub_b64.c_str()));
	void *st = nullptr;
	ASSERT_EQ(0, callrec_tap()->alloc(&st, nullptr, nullptr));
	std::vector<std::thread> producers;
	for (int t = 0; t < 4; t++)
		producers.emplace_back([st] {
			const uint8_t p[4] = {};
			for (int i = 0; i < 500; i++)
				callrec_tap()->rtp_send(st, 0, (uint32_t)i,
							false, p, sizeof(p));
		});
	for (auto &t : producers)
		t.join();
	std::thread releaser([st] { mem_deref(st); });
	releaser.join();
	callrec_close();
	const auto files = files_ending(dir.path() + "/callrec", ".svrec");
	ASSERT_EQ(1u, files.size());
	const svrec::File f = svrec::read(files[0], keys);
	size_t sent = 0;
	for (const auto &r : f.records)
		sent += r.kind == 10;
	EXPECT_EQ(2000u, sent);
	EXPECT_EQ(255, f.records.back().kind);
}

} // namespace
