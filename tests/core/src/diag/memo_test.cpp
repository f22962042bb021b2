// Memo clips as files: Ogg Opus that the standard tools accept, read back
// per voice, refused when cut; and the resampling of a capture to 16 kHz.
#include "diag/memo.h"
#include "diag/memo_ogg.h"
#include "test_dirs.h"

#include "../../../ua/src/audio_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

/* Two seconds: 500 Hz on the left ("me"), 1500 Hz on the right. */
std::vector<int16_t> two_tones(size_t frames)
{
	const auto l = sine(500, 16000, frames, 8000);
	const auto r = sine(1500, 16000, frames, 8000);
	std::vector<int16_t> s(frames * 2);
	// Interleaved, left first: frame 3 goes to s[6] and s[7].
	for (size_t i = 0; i < frames; i++) {
		s[2 * i] = l[i];
		s[2 * i + 1] = r[i];
	}
	return s;
}

TEST(MemoClip, StandardToolsAcceptItAndVoicesSeparate)
{
	TempDir dir;
	const std::string path = dir.file("clip.opus");
	// 100 frames over two seconds, so the end does not fall on a packet: 32100 is 100 packets of
	// 320 and 100 frames more.
	const auto stereo = two_tones(32000 + 100);
	// The length counts frames, not values: 32100 frames are 64200 samples.
	ASSERT_EQ(0, memo_ogg_write(path.c_str(), stereo.data(), 32100));
	EXPECT_EQ(0, run_quietly("opusinfo " + path));
	EXPECT_EQ(0, run_quietly("opusdec --quiet " + path + " " + dir.file("x.wav")));
	EXPECT_EQ(0, read_text_file(path).compare(0, 4, "OggS"));

	struct Case {
		enum memo_voices v;
		bool low, high;
	} const cases[] = {{MEMO_ME, true, false}, {MEMO_THEM, false, true},
			   {MEMO_BOTH, true, true}};
	for (const Case &c : cases) {
		std::vector<int16_t> pcm;
		ASSERT_EQ(0, memo_ogg_read(path.c_str(), c.v, pcm));
		/* The padding of the last packet comes out too. */
		EXPECT_GE(pcm.size(), 32100u);
		EXPECT_LT(pcm.size(), 32100u + 320);
		// Leaves out the first 100 ms, where the codec settles, and measures 1.8 s, which ends at
		// 30400, ahead of the padded end. That is 900 whole periods of 500 Hz and 2700 of 1500 Hz.
		const double lo = steady_tone_amplitude(pcm.data() + 1600,
							28800, 500, 16000);
		const double hi = steady_tone_amplitude(pcm.data() + 1600,
							28800, 1500, 16000);
		// 1000 lies far below a tone that is present and above what leaks from the other voice.
		EXPECT_EQ(c.low, lo > 1000) << c.v << " " << lo;
		EXPECT_EQ(c.high, hi > 1000) << c.v << " " << hi;
	}
}

TEST(MemoClip, ACutFileIsNoClip)
{
	TempDir dir;
	const std::string path = dir.file("clip.opus");
	const auto stereo = two_tones(48000);
	ASSERT_EQ(0, memo_ogg_write(path.c_str(), stereo.data(), 48000));
	const std::string whole = read_text_file(path);

	// Cuts in the last page, in the middle, and inside the first page, which takes at least 47
	// bytes with its Opus header.
	for (size_t keep : {whole.size() - 10, whole.size() / 2, (size_t)40}) {
		ASSERT_EQ(0, truncate(path.c_str(), (off_t)keep));
		std::vector<int16_t> pcm;
		EXPECT_EQ(EBADMSG, memo_ogg_read(path.c_str(), MEMO_BOTH, pcm))
			<< keep;
		// Each round starts from the whole file again.
		write_text_file(path, whole);
	}
	write_text_file(path, "not a clip at all, just text");
	std::vector<int16_t> pcm;
	EXPECT_EQ(EBADMSG, memo_ogg_read(path.c_str(), MEMO_BOTH, pcm));
	// A missing file keeps its own error, apart from a damaged one.
	EXPECT_EQ(ENOENT, memo_ogg_read(dir.file("none").c_str(), MEMO_BOTH,
					pcm));
}

TEST(MemoResample, LinearTo16kHzWithinFifteenSeconds)
{
	const std::vector<int16_t> ramp = {0, 100, 200, 300};
	/* 8 kHz doubles: every second sample lies halfway. */
	const auto up = memo_resample(ramp, 8000);
	// The last sample has no successor to blend with, so 300 is repeated.
	EXPECT_EQ((std::vector<int16_t>{0, 50, 100, 150, 200, 250, 300, 300}),
		  up);
	const std::vector<int16_t> hi(48000, 7);
	EXPECT_EQ(16000u, memo_resample(hi, 48000).size());
	const std::vector<int16_t> longer(20 * 16000, 1);
	// 20 s are cut to 15 s: 15 * 16000 = 240000.
	EXPECT_EQ(240000u, memo_resample(longer, 16000).size());
	EXPECT_TRUE(memo_resample({}, 48000).empty());
}

} // namespace
