// The WAV reader: headers checked against the file's size (the broken
// ones refused at once, never a read past the end), chunks walked with
// their padding, samples clipped to what the file holds, and only regular
// files opened.
#include "wavfile.h"

#include "test_dirs.h"
#include "wav_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace wavbytes;

/* The samples as the reader gives them, in small reads. */
int read_all(struct wavfile *wf, std::string &out)
{
	for (;;) {
		// Seven bytes are no multiple of a two-byte frame, and the 100 bytes of the longest case
		// need at least 15 reads, so the reader has to keep its place between calls.
		uint8_t buf[7];
		// The size goes in as the room in the buffer and comes back as the bytes read, so it is
		// set anew for each read.
		size_t n = sizeof(buf);
		const int err = wavfile_read(wf, buf, &n);
		// No error and no bytes mean the end of the samples, and 0 is returned. After an error,
		// out keeps what was read before it.
		if (err || !n)
			return err;
		out.append((const char *)buf, n);
	}
}

TEST(WavFile, HeadersAreCheckedAgainstTheFilesSize)
{
	const std::string samples(100, 'x');
	// The arguments are format tag, channels, rate and bits per sample: further down (6, 2, 16000,
	// 8) has to open as two-channel A-law at 16000 Hz.
	const std::string fmt16 = chunk("fmt ", fmt_body(1, 1, 8000, 16));
	std::string tiny;
	// These chunks are empty and well formed, so the row that puts them between format and data
	// can only be refused for their number.
	for (int i = 0; i < 100; i++)
		tiny += chunk("junk", "");
	const struct Case {
		const char *what;
		std::string bytes;
		// EBADMSG is expected for a header that is damaged or contradicts itself, ENOSYS for a
		// sound one whose format the reader does not support, such as 24-bit PCM or nine channels.
		int err;
		// The rows that fail leave this and the fields after it out; they are then zero or empty
		// and are not compared.
		enum aufmt fmt;
		uint32_t rate;
		uint8_t ch;
		std::string data;
	} cases[] = {
		{"16-bit mono", pcm16(samples), 0, AUFMT_S16LE, 8000, 1, samples},
		{"A-law stereo",
		 riff(chunk("fmt ", fmt_body(6, 2, 16000, 8)) + chunk("data", "abcd")),
		 0, AUFMT_PCMA, 16000, 2, "abcd"},
		{"u-law, a longer fmt chunk",
		 riff(chunk("fmt ", fmt_body(7, 1, 8000, 8) + std::string(2, '\0')) +
		      chunk("data", "ab")),
		 0, AUFMT_PCMU, 8000, 1, "ab"},
		{"odd-sized chunk before the format, with its padding",
		 riff(chunk("LIST", "abc") + std::string(1, '\0') + fmt16 + chunk("data", "wxyz")),
		 0, AUFMT_S16LE, 8000, 1, "wxyz"},
		{"data size past the end: clipped",
		 riff(fmt16 + chunk("data", 0x7fffffff, samples), 0x7fffffff),
		 0, AUFMT_S16LE, 8000, 1, samples},
		{"half a frame at the end: left out",
		 riff(fmt16 + chunk("data", "abc")), 0, AUFMT_S16LE, 8000, 1, "ab"},
		{"no samples", riff(fmt16 + chunk("data", "")), 0, AUFMT_S16LE, 8000,
		 1, ""},
		{"RIFF and fmt sizes past the end", runaway_sizes(), EBADMSG},
		{"a chunk up to the end, no data", no_data_chunk(), EBADMSG},
		{"a chunk past the end",
		 riff(fmt16 + chunk("LIST", 0xfffffff0, "ab") + chunk("data", "ab")),
		 EBADMSG},
		{"data before the format", riff(chunk("data", "ab") + fmt16), EBADMSG},
		{"two formats", riff(fmt16 + fmt16 + chunk("data", "ab")), EBADMSG},
		{"too many chunks", riff(fmt16 + tiny + chunk("data", "ab")), EBADMSG},
		{"short format", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16).substr(0, 14)) +
				      chunk("data", "ab")), EBADMSG},
		{"RIFF size ends before the chunks", riff(fmt16 + chunk("data", "ab"), 4),
		 EBADMSG},
		{"no channels", riff(chunk("fmt ", fmt_body(1, 0, 8000, 16)) +
				     chunk("data", "ab")), EBADMSG},
		{"no rate", riff(chunk("fmt ", fmt_body(1, 1, 0, 16)) +
				 chunk("data", "ab")), EBADMSG},
		{"frame size that disagrees",
		 riff(chunk("fmt ", fmt_body(1, 2, 8000, 16, 2)) + chunk("data", "ab")),
		 EBADMSG},
		{"not RIFF", "RIFX" + pcm16(samples).substr(4), EBADMSG},
		{"not WAVE", pcm16(samples).replace(8, 4, "AVI "), EBADMSG},
		{"too short", "RIFF", EBADMSG},
		{"empty", "", EBADMSG},
		{"24-bit PCM", riff(chunk("fmt ", fmt_body(1, 1, 8000, 24)) +
				    chunk("data", "abc")), ENOSYS},
		{"8-bit PCM", riff(chunk("fmt ", fmt_body(1, 1, 8000, 8)) +
				   chunk("data", "a")), ENOSYS},
		{"float", riff(chunk("fmt ", fmt_body(3, 1, 8000, 32)) +
			       chunk("data", "abcd")), ENOSYS},
		{"extensible", riff(chunk("fmt ", fmt_body(0xfffe, 1, 8000, 16) +
					      std::string(24, '\0')) +
				    chunk("data", "ab")), ENOSYS},
		{"nine channels", riff(chunk("fmt ", fmt_body(1, 9, 8000, 16)) +
				       chunk("data", std::string(18, 'a'))), ENOSYS},
	};
	const TempDir dir;
	// All cases share one path, and each overwrites the file of the case before.
	const std::string path = dir.file("t.wav");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(write_text_file(path, c.bytes));
		// Set to null for each case, so that the check after a refusal shows that wavfile_open
		// handed out no reader.
		struct wavfile *wf = nullptr;
		struct aufile_prm prm = {};
		ASSERT_EQ(c.err, wavfile_open(&wf, &prm, path.c_str()));
		if (c.err) {
			// A refused file has no parameters or samples to compare and no reader to release, so
			// the case ends here.
			EXPECT_EQ(nullptr, wf);
			continue;
		}
		EXPECT_EQ(c.fmt, prm.fmt);
		EXPECT_EQ(c.rate, prm.srate);
		EXPECT_EQ(c.ch, prm.channels);
		std::string data;
		EXPECT_EQ(0, read_all(wf, data));
		// The samples must match byte for byte. With a data size of 0x7fffffff and 100 bytes in
		// the file, exactly those 100 come back; with three bytes of 16-bit mono, only the first
		// two.
		EXPECT_EQ(c.data, data);
		mem_deref(wf);
	}
}

/* A link is followed (the user chose the file); anything but a regular
 * file is refused at once, a FIFO without a writer included. */
TEST(WavFile, OnlyRegularFilesAreRead)
{
	const TempDir dir;
	const std::string good = dir.file("good.wav");
	ASSERT_TRUE(write_text_file(good, pcm16("abcd")));
	ASSERT_EQ(0, symlink(good.c_str(), dir.file("link.wav").c_str()));
	// A plain blocking open of a FIFO for reading waits for a writer. There is none here, so a
	// reader that opened it that way would hang the test instead of failing it.
	ASSERT_EQ(0, mkfifo(dir.file("fifo.wav").c_str(), 0600));
	const struct {
		std::string name;
		int err;
	} cases[] = {
		{"link.wav", 0},
		{"fifo.wav", EINVAL},
		{"", EINVAL},
		{"none.wav", ENOENT},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts as null in each round, so that a refused file cannot lead to a second release of
		// the reader of the round before.
		struct wavfile *wf = nullptr;
		struct aufile_prm prm = {};
		EXPECT_EQ(c.err, wavfile_open(&wf, &prm, dir.file(c.name).c_str()));
		// Releasing null does nothing, so the refused names need no branch of their own.
		mem_deref(wf);
	}
}

} // namespace
