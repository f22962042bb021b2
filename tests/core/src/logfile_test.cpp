// The core log and the SIP trace: credential masking, the "log.file"
// command, rotation and writers on several threads.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log.h"
#include "logfile.h"
#include "logrepeat.h"
#include "redact.h"

#include "core_harness.h"
#include "test_dirs.h"

namespace {

// Runs redact_dup, which allocates the masked copy, and moves it into a std::string so that the
// reference can be dropped here. If the call fails, the expectation is recorded and whatever out
// holds is compared, an empty string when it is still null.
std::string masked(const std::string &text)
{
	char *out = nullptr;
	EXPECT_EQ(0, redact_dup(&out, text.c_str()));
	std::string s = out ? out : "";
	mem_deref(out);
	return s;
}

TEST(RedactTest, CredentialsAreMasked)
{
	const struct {
		const char *in;
		const char *out;
	} cases[] = {
		/* authorization headers, at the start of a line or of a word */
		{"Authorization: Digest username=\"bob\", response=\"9a\"\r\nVia: x",
		 "Authorization: <redacted>\r\nVia: x"},
		{"REGISTER sip:a SIP/2.0\r\nProxy-Authorization: Digest r=1\r\n"
		 "Contact: <sip:a>\r\n",
		 "REGISTER sip:a SIP/2.0\r\nProxy-Authorization: <redacted>\r\n"
		 "Contact: <sip:a>\r\n"},
		{"authorization:Basic Ym9iOnB3", "authorization: <redacted>"},
		{"X-Authorization: abc", "X-Authorization: abc"},
		{"sent Authorization: Digest r=1", "sent Authorization: <redacted>"},
		/* bearer tokens */
		{"GET /v1 with Bearer abc.def-1, next", "GET /v1 with Bearer <redacted>, next"},
		{"{\"h\":\"bearer eyJhbGci.x\"}", "{\"h\":\"bearer <redacted>\"}"},
		{"Bearer a b", "Bearer <redacted> b"},
		{"xBearer abc", "xBearer abc"},
		{"_Bearer abc", "_Bearer abc"},
		/* keys with quoted values */
		{"{\"password\":\"s3cr\\\"et\",\"user\":\"bob\"}",
		 "{\"password\":\"<redacted>\",\"user\":\"bob\"}"},
		{"{\"token\" : \"\"}", "{\"token\" : \"<redacted>\"}"},
		{"password=\"abc", "password=\"<redacted>"},
		/* keys with plain values and their stop characters */
		{"password=abc;x=1", "password=<redacted>;x=1"},
		{"token=a&b=2", "token=<redacted>&b=2"},
		{"<sip:a@b;pn-provider=apns;pn-prid=ab&cd:ef;pn-param=x>",
		 "<sip:a@b;pn-provider=apns;pn-prid=<redacted>;pn-param=x>"},
		{"{\"passwd\": 1234}", "{\"passwd\": <redacted>}"},
		{"signature=abc>", "signature=<redacted>>"},
		{"auth_pass\t=\txyz more", "auth_pass\t=\t<redacted> more"},
		{"HA1: 0a1b, realm", "HA1: <redacted>, realm"},
		{"device_secret=k1 secret=k2", "device_secret=<redacted> secret=<redacted>"},
		{"password=;", "password=<redacted>;"},
		{"token=a password=b", "token=<redacted> password=<redacted>"},
		/* word boundaries */
		{"mytoken=abc", "mytoken=abc"},
		{"my_token=abc", "my_token=<redacted>"},
		{"tokens=abc", "tokens=abc"},
		{"token_id=abc", "token_id=abc"},
		{"password is required", "password is required"},
		/* text masked before comes out the same */
		{"password=<redacted>&token=<redacted>",
		 "password=<redacted>&token=<redacted>"},
		{"{\"passwd\": <redacted>}", "{\"passwd\": <redacted>}"},
		{"", ""},
		/* SRTP keys in SDP: the key and salt of each SDES key parameter
		 * (suite, lifetime and MKI stay), the key-management data */
		{"a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
		 "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:4\r\n"
		 "m=video",
		 "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:<redacted>|2^20|1:4\r\n"
		 "m=video"},
		{"a=crypto:2 AES_256_CM_HMAC_SHA1_80 inline:QUJD+/==;INLINE:REVG|2^31",
		 "a=crypto:2 AES_256_CM_HMAC_SHA1_80 inline:<redacted>;"
		 "INLINE:<redacted>|2^31"},
		{"{\"msg\":\"a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:Zm9v\\r\\n"
		 "a=key-mgmt:mikey AQAFgM0X\\r\\n\"}",
		 "{\"msg\":\"a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:<redacted>\\r\\n"
		 "a=key-mgmt:mikey <redacted>\\r\\n\"}"},
		{"a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO/e+w==\r\n",
		 "a=key-mgmt:mikey <redacted>\r\n"},
		{"a=key-mgmt:mikey\r\n", "a=key-mgmt:mikey\r\n"},
		{"display: inline: true", "display: inline: true"},
		{"xinline:abc", "xinline:abc"},
		{"inline:<redacted>|2^20", "inline:<redacted>|2^20"},
		{"a=key-mgmt:mikey <redacted>", "a=key-mgmt:mikey <redacted>"},
	};
	// A mismatch is recorded with its input and the loop goes on, so one run shows each row that
	// fails.
	for (const auto &c : cases)
		EXPECT_EQ(c.out, masked(c.in)) << "input: " << c.in;
}

TEST(RedactTest, PrinterMasksInsideFormats)
{
	char buf[128];
	// %H takes two arguments, a print handler and the value handed to it, so redact writes
	// straight into the surrounding format instead of making a copy.
	ASSERT_GT(re_snprintf(buf, sizeof(buf), "[%H]", redact, "token=1 ok"), 0);
	EXPECT_STREQ("[token=<redacted> ok]", buf);
}

/* "YYYY-MM-DDTHH:MM:SS <level> ..." */
bool is_record(const std::string &line)
{
	const char pattern[] = "dddd-dd-ddTdd:dd:dd ";
	// 20 characters: the 19 of the time stamp and the space after it. A level is looked for from
	// this offset on.
	const size_t n = sizeof(pattern) - 1;
	if (line.size() < n)
		return false;
	for (size_t i = 0; i < n; i++) {
		// The cast matters: isdigit is undefined for a negative char, which a byte above 127 can
		// be.
		const bool ok = pattern[i] == 'd' ? isdigit((unsigned char)line[i])
						  : line[i] == pattern[i];
		if (!ok)
			return false;
	}
	// The space is part of each name, so "information" doesn't pass for "info".
	for (const std::string level : {"debug ", "info ", "warn ", "error "})
		if (line.compare(n, level.size(), level) == 0)
			return true;
	return false;
}

// getline drops the "\n" but keeps a "\r" before it, which the trace test relies on. A file that
// can't be opened gives an empty list, the same as an empty file.
std::vector<std::string> lines_of(const std::string &path)
{
	std::vector<std::string> out;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		out.push_back(line);
	return out;
}

/* A running core (quiet: only errors reach the log) with a folder for the
 * files. The tests write records themselves, from any thread. */
class LogFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, core.start("{\"log_level\":\"error\"}"));
	}

	void TearDown() override
	{
		core.stop();
		// The level isn't tied to the core object and would carry over into the next test in this
		// process.
		log_level_set(LEVEL_INFO);
	}

	// The arguments are the inside of a JSON object, without braces. An empty string names no
	// path, which closes the log.
	Json log_file(const std::string &args)
	{
		return core.command("log.file", args);
	}

	// Further members in extra must bring their own leading comma. The assertion only leaves this
	// helper: the test that called it runs on.
	void open_log(const std::string &extra = "")
	{
		Json r = log_file("\"path\":\"" + path + "\"" + extra);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	// The order counts: path is built from dir, so dir comes first, and core is destroyed before
	// the folder it writes in.
	TempDir dir;
	std::string path = dir.file("core.log");
	CoreHarness core;
};

TEST_F(LogFileTest, RecordsAreMaskedOneLineEach)
{
	open_log();
	logfile_log("info", "account: password=hunter2 saved\r\n");
	logfile_log("warn", "push: {\"token\":\"abc\"}\n");

	const auto lines = lines_of(path);
	// The texts end in "\r\n" and "\n", yet there are two lines and no blank ones: the writer ends
	// the record itself.
	ASSERT_EQ(2u, lines.size());
	EXPECT_TRUE(is_record(lines[0])) << lines[0];
	// Offset 19 skips the time stamp, whose value can't be foretold, and keeps the space before
	// the level.
	EXPECT_EQ(" info account: password=<redacted> saved",
		  lines[0].substr(19));
	EXPECT_EQ(" warn push: {\"token\":\"<redacted>\"}", lines[1].substr(19));

	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	// Owner only: the log must not be readable by other users.
	EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(LogFileTest, ClosedLogWritesNothing)
{
	open_log();
	logfile_log("info", "first");
	ASSERT_TRUE(log_file("").boolean("ok"));
	logfile_log("info", "second");
	EXPECT_EQ(1u, lines_of(path).size());

	/* Reopening appends to what is there. */
	open_log();
	logfile_log("info", "third");
	// Two lines are "first" and "third". A truncating open would leave one, and a "second" held
	// back while closed would make three.
	EXPECT_EQ(2u, lines_of(path).size());
}

TEST_F(LogFileTest, BadArgumentsAreRefused)
{
	const struct {
		std::string args;
		const char *error;
	} cases[] = {
		{"\"path\":\"" + dir.file("missing/core.log") + "\"", "cannot_open"},
		{"\"path\":\"" + dir.path() + "\"", "cannot_open"},
		{"\"path\":\"\"", "cannot_open"},
		{"\"path\":5", "invalid"},
		{"\"path\":\"" + path + "\",\"max_kb\":-1", "invalid"},
		{"\"path\":\"" + path + "\",\"max_kb\":\"1\"", "invalid"},
		{"\"path\":\"" + path + "\",\"keep\":1000", "invalid"},
		{"\"path\":\"" + path + "\",\"keep\":1.5", "invalid"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args);
		Json r = log_file(c.args);
		EXPECT_FALSE(r.boolean("ok"));
		EXPECT_EQ(c.error, r.str("error"));
	}
	// A refused command leaves no trace: the missing folder isn't created, and the rows with a
	// good path but a bad number fail before the file is made.
	EXPECT_FALSE(file_exists(dir.file("missing")));
	EXPECT_FALSE(file_exists(path));
}

/* Numbered records of a fixed length; rotation keeps them in order across
 * the files. */
std::string numbered(int i)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "record %06d ", i);
	// 14 characters and 80 of filler make 94. With the stamp (19), " info " (6) and the line end,
	// a record is 120 bytes.
	return std::string(buf) + std::string(80, 'x');
}

int number_of(const std::string &line)
{
	const size_t at = line.find("record ");
	// The number is the six digits after the 7 characters of "record ". A line without that word
	// gives -1.
	return at == std::string::npos ? -1 : std::stoi(line.substr(at + 7, 6));
}

TEST_F(LogFileTest, RotationKeepsThreeFiles)
{
	// Nine records of 120 bytes make 1080, the first sum above 1024, so a file is rotated after
	// nine. 200 records fill 22 files and leave two in the current one, which therefore isn't
	// empty below.
	open_log(",\"max_kb\":1,\"keep\":3");
	for (int i = 0; i < 200; i++) {
		logfile_log("info", numbered(i).c_str());
		ASSERT_FALSE(file_exists(path + ".4")) << "after record " << i;
	}

	/* Oldest to newest: .3, .2, .1, the current file. */
	int expected = -1;
	const std::string oldest_first[] = {path + ".3", path + ".2",
					    path + ".1", path};
	for (const auto &f : oldest_first) {
		const auto lines = lines_of(f);
		ASSERT_FALSE(lines.empty()) << f;
		// The record that crosses the limit still goes into the full file, so a file may exceed
		// 1024 by up to one record of 120 bytes.
		EXPECT_LE(std::filesystem::file_size(f), 1024u + 120u) << f;
		for (const auto &line : lines) {
			const int n = number_of(line);
			if (expected >= 0) {
				EXPECT_EQ(expected, n) << f;
			}
			expected = n + 1;
		}
	}
	// The last line read was record 199, so the newest record is in the current file.
	EXPECT_EQ(200, expected);
}

TEST_F(LogFileTest, ZeroLimitRotatesAtEightMegabytes)
{
	open_log(",\"max_kb\":0");
	/* 19 + " info " + text + "\n" = 1024 bytes per record; the texts
	 * differ (a flood of one line would be collapsed). */
	const auto text = [](int i) {
		std::string t = std::to_string(i);
		// The filler shrinks as the number grows: record 8192 has 4 digits and 994 times 'y', 998
		// in all, like each other text.
		return t + std::string(1024 - 19 - 6 - 1 - t.size(), 'y');
	};
	for (int i = 0; i < 8192; i++)
		logfile_log("info", text(i).c_str());
	// 8192 records of 1024 bytes are exactly the limit, which must not rotate yet.
	EXPECT_EQ(8388608u, std::filesystem::file_size(path));
	EXPECT_FALSE(file_exists(path + ".1")) << "rotated at the limit, not above";

	logfile_log("info", text(8192).c_str());
	// The record that goes over is written first and the file renamed after it, which leaves a
	// new, empty current file.
	EXPECT_EQ(8388608u + 1024u, std::filesystem::file_size(path + ".1"));
	EXPECT_EQ(0u, std::filesystem::file_size(path));
}

TEST_F(LogFileTest, WritersOnManyThreadsNeverInterleave)
{
	// 2000 records of 121 bytes at 8 KB a file need about 30 files, so with 100 kept no record is
	// rotated away and a missing one is a real loss.
	open_log(",\"max_kb\":8,\"keep\":100");
	const int threads = 4, per_thread = 500;
	std::vector<std::thread> writers;
	for (int t = 0; t < threads; t++)
		writers.emplace_back([t] {
			for (int i = 0; i < per_thread; i++)
				logfile_log("debug",
					    numbered(t * per_thread + i).c_str());
		});
	for (auto &w : writers)
		w.join();

	std::vector<bool> seen(threads * per_thread, false);
	// The folder is listed in no particular order, so records are ticked off by number rather than
	// compared in sequence.
	for (const auto &f : std::filesystem::directory_iterator(dir.path())) {
		for (const auto &line : lines_of(f.path().string())) {
			ASSERT_TRUE(is_record(line)) << line;
			const int n = number_of(line);
			ASSERT_GE(n, 0);
			// Rebuilding the text from its number shows a record mixed with another. 26 is the
			// stamp (19) and " debug " (7).
			ASSERT_EQ(numbered(n), line.substr(26)) << line;
			seen[(size_t)n] = true;
		}
	}
	for (size_t i = 0; i < seen.size(); i++)
		EXPECT_TRUE(seen[i]) << "record " << i << " lost";
}

/* What another program may leave where a log file goes: each is removed
 * and replaced by a new file of the core's own, what it leads to is never
 * opened, written or changed, and the core log tells of it. */
TEST_F(LogFileTest, ThingsAtTheLogPathAreReplacedNeverWrittenThrough)
{
	// SetUp starts the core at "error", which would keep the notices awaited below out of the log.
	ASSERT_TRUE(core.command("log.level", "\"level\":\"warn\"").boolean("ok"));
	const TempDir elsewhere;
	const std::string outside = elsewhere.file("outside.txt");
	const std::string missing = elsewhere.file("made.txt");
	const struct {
		const char *what;
		std::function<int(const std::string &)> plant;
	} cases[] = {
		{"link to a file", [&](const std::string &at) {
			 return symlink(outside.c_str(), at.c_str());
		 }},
		{"link to nothing yet", [&](const std::string &at) {
			 // Opening this for writing with creation allowed would make the target, so its
			 // absence afterwards shows the link wasn't followed.
			 return symlink(missing.c_str(), at.c_str());
		 }},
		{"hard link", [&](const std::string &at) {
			 return link(outside.c_str(), at.c_str());
		 }},
		{"FIFO", [](const std::string &at) {
			 // Opening a FIFO for writing normally blocks until a reader comes, which would hang
			 // the core here.
			 return mkfifo(at.c_str(), 0644);
		 }},
	};
	const std::string trace = dir.file("sip-trace.log");
	const struct pl msg = {"OPTIONS sip:a SIP/2.0\r\n", 23};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(write_text_file(outside, "outside\n"));
		// Set explicitly so that the umask has no say, and different from the log's own 0600, so a
		// chmod through a link would show.
		ASSERT_EQ(0, chmod(outside.c_str(), 0644));
		for (const std::string &at : {path, trace}) {
			(void)unlink(at.c_str());
			ASSERT_EQ(0, c.plant(at)) << at;
		}
		// Taken before the files are opened: the same paths come up in each round, and a notice of
		// an earlier round must not count for this one.
		const size_t from = core.event_count();
		open_log();
		ASSERT_TRUE(core.command("sip.trace", "\"file\":\"" + trace + "\"")
				    .boolean("ok"));
		logfile_log("error", "written here");
		logfile_trace(true, "UDP", "a", "b", &msg);

		EXPECT_EQ("outside\n", read_text_file(outside));
		EXPECT_FALSE(file_exists(missing));
		struct stat st;
		ASSERT_EQ(0, stat(outside.c_str(), &st));
		EXPECT_EQ(0644u, st.st_mode & 0777);
		for (const std::string &at : {path, trace}) {
			// lstat looks at the entry itself. stat would follow a link left in place and report
			// its target as a plain file.
			ASSERT_EQ(0, lstat(at.c_str(), &st)) << at;
			EXPECT_TRUE(S_ISREG(st.st_mode)) << at;
			// A second link would mean the file is still shared with outside.txt.
			EXPECT_EQ(1u, st.st_nlink) << at;
			EXPECT_EQ(0600u, st.st_mode & 0777) << at;
			const std::string told = at + " was not a plain file";
			EXPECT_TRUE(core.wait_for([&](const Json &ev) {
				return ev.str("msg").find(told) != std::string::npos;
			}, std::chrono::seconds(30), from).valid()) << at;
		}
		EXPECT_NE(std::string::npos,
			  read_text_file(path).find("written here"));
		EXPECT_NE(std::string::npos,
			  read_text_file(trace).find("OPTIONS sip:a"));
		// Both files are closed before the next round unlinks them and plants something else at
		// their paths.
		ASSERT_TRUE(core.command("sip.trace", "\"enable\":false").boolean("ok"));
		ASSERT_TRUE(log_file("").boolean("ok"));
	}

	/* A folder there is refused, and stays. */
	(void)unlink(path.c_str());
	ASSERT_EQ(0, mkdir(path.c_str(), 0700));
	EXPECT_EQ("cannot_open", log_file("\"path\":\"" + path + "\"").str("error"));
	EXPECT_TRUE(std::filesystem::is_directory(path));
}

/* A flood of a few lines (a headset reporting without end) is collapsed
 * into counts: the file stays small, the history before it stays in the
 * current file, and every line is either written or counted. */
TEST_F(LogFileTest, AFloodKeepsTheOlderHistory)
{
	// Written out in full, the flood would be 300000 lines of 47 bytes, about 14 MB. At 64 KB a
	// file with one kept, the history would be long gone.
	open_log(",\"max_kb\":64,\"keep\":1");
	for (int i = 0; i < 20; i++)
		logfile_log("info", ("history " + std::to_string(i)).c_str());
	const int flood = 300000;
	for (int i = 0; i < flood; i++)
		logfile_log("info", i % 2 ? "headset: hs1 hook = 1"
					  : "headset: hs1 hook = 0");
	// Closing comes before reading so that counts still pending are in the file, otherwise the sum
	// below falls short.
	ASSERT_TRUE(log_file("").boolean("ok"));

	EXPECT_FALSE(file_exists(path + ".1"));
	EXPECT_LT(std::filesystem::file_size(path), 16384u);
	const auto lines = lines_of(path);
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(" info history " + std::to_string(i), lines[i].substr(19));
	long written = 0, counted = 0;
	for (const std::string &line : lines) {
		if (line.find("hook = ") == std::string::npos)
			continue;
		const size_t at = line.find(" [repeated ");
		if (at == std::string::npos)
			written++;
		else
			counted += std::stol(line.substr(at + 11));
	}
	// Without this, a log that collapsed nothing could still satisfy the sum.
	EXPECT_GT(counted, 0);
	EXPECT_EQ(flood, written + counted);
}

TEST_F(LogFileTest, SipTraceMasksAuthorization)
{
	const std::string trace = dir.file("sip.trace");
	Json r = core.command("sip.trace", "\"file\":\"" + trace + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_TRUE(logfile_trace_on());

	const std::string msg = "REGISTER sip:pbx.example SIP/2.0\r\n"
				"Authorization: Digest username=\"bob\", "
				"response=\"5f2a\"\r\nCSeq: 2 REGISTER\r\n\r\n";
	// A pointer and a length into msg, not a copy, so msg must outlive the calls.
	const struct pl pl = {msg.data(), msg.size()};
	const std::string long_src(200, '1');
	logfile_trace(true, "UDP", "10.0.0.2:5060", "10.0.0.1:5060", &pl);
	logfile_trace(false, "TLS", long_src.c_str(), "x", &pl);

	const auto lines = lines_of(trace);
	// Six lines for each message: the header, three lines of text, the blank line that ends the
	// SIP headers and one more after it.
	ASSERT_EQ(12u, lines.size());
	EXPECT_EQ(" tx UDP 10.0.0.2:5060 -> 10.0.0.1:5060 ", lines[0].substr(19));
	EXPECT_EQ("REGISTER sip:pbx.example SIP/2.0\r", lines[1]);
	EXPECT_EQ("Authorization: <redacted>\r", lines[2]);
	EXPECT_EQ("CSeq: 2 REGISTER\r", lines[3]);
	EXPECT_EQ(1 + 159 + 1, (int)lines[6].size() - 19) << "header cut";

	ASSERT_TRUE(core.command("sip.trace", "\"enable\":false").boolean("ok"));
	EXPECT_FALSE(logfile_trace_on());
	logfile_trace(true, "UDP", "a", "b", &pl);
	// The call after switching off returns without adding to the file, which keeps its 12 lines.
	EXPECT_EQ(12u, lines_of(trace).size());
}

} // namespace
