// Support report archives written by a running core: the ZIP layout
// (stored entries, UTF-8 names, sizes and CRC of the masked text), the
// gzip bundle, masking, skipped files and the checks of the command. The
// archives are opened with unzip and gzip.
#include "core_harness.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes are cast to uint8_t first because char may be signed: a byte of 0xff would otherwise
// widen to -1 and set all the upper bits. The bytes 0x50 0x4b give 0x4b50.
uint32_t le16(const std::string &b, size_t at)
{
	return (uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8;
}

// Built from two le16 halves, the low one first, so the bytes 50 4b 03 04 give 0x04034b50, the
// signature read_zip looks for.
uint32_t le32(const std::string &b, size_t at)
{
	return le16(b, at) | le16(b, at + 2) << 16;
}

// One entry as its local header gives it; data holds the bytes just as they lie in the archive,
// which is the plain text since entries are stored uncompressed.
struct ZipEntry {
	std::string name;
	std::string data;
	uint32_t crc;
	uint32_t flags, method, version;
};

/* The entries of a ZIP as its local headers describe them, checked
 * against the central directory and the end record. */
::testing::AssertionResult read_zip(const std::string &zip,
				    std::vector<ZipEntry> &out)
{
	// The vector passed in must be empty: its entries are matched by index with the offsets
	// collected here.
	size_t at = 0;
	std::vector<size_t> offsets;
	// The fixed part of a local header is 30 bytes. The walk ends at the first other signature,
	// which must then be the central directory, or the end record when there are no entries.
	while (at + 30 <= zip.size() && le32(zip, at) == 0x04034b50) {
		ZipEntry e;
		e.version = le16(zip, at + 4);
		e.flags = le16(zip, at + 6);
		e.method = le16(zip, at + 8);
		e.crc = le32(zip, at + 14);
		const uint32_t size = le32(zip, at + 18);
		// A stored entry takes as many bytes in the archive as unpacked, so the two size fields
		// must agree.
		if (size != le32(zip, at + 22))
			return ::testing::AssertionFailure() << "sizes differ";
		const uint32_t nlen = le16(zip, at + 26), xlen = le16(zip, at + 28);
		e.name = zip.substr(at + 30, nlen);
		e.data = zip.substr(at + 30 + nlen + xlen, size);
		offsets.push_back(at);
		// The next header follows the data directly. An entry "core.log" of 100 bytes without
		// extra field moves at by 30 + 8 + 0 + 100 = 138.
		at += 30 + nlen + xlen + size;
		out.push_back(e);
	}
	const size_t dir = at;
	for (size_t i = 0; i < out.size(); i++) {
		// Each central record must repeat the CRC and point back to the offset where its local
		// header was found. The flag 0x0800 marks the name as UTF-8, and method 0 means stored.
		if (le32(zip, at) != 0x02014b50 || le16(zip, at + 4) != 20 ||
		    le16(zip, at + 6) != 20 || le16(zip, at + 8) != 0x0800 ||
		    le16(zip, at + 10) != 0 || le32(zip, at + 16) != out[i].crc ||
		    le32(zip, at + 38) != 0 || le32(zip, at + 42) != offsets[i])
			return ::testing::AssertionFailure()
				<< "central record " << i;
		// A central record is 46 fixed bytes followed by name, extra field and comment, each with
		// its own length.
		at += 46 + le16(zip, at + 28) + le16(zip, at + 30) +
		      le16(zip, at + 32);
	}
	// The end record must be the last 22 bytes, with no archive comment or stray data behind it,
	// and must give the number of entries and the size and start of the directory as they were
	// walked.
	if (zip.size() != at + 22 || le32(zip, at) != 0x06054b50 ||
	    le16(zip, at + 8) != out.size() || le16(zip, at + 10) != out.size() ||
	    le32(zip, at + 12) != at - dir || le32(zip, at + 16) != dir)
		return ::testing::AssertionFailure() << "end record";
	return ::testing::AssertionSuccess();
}

/* The bundle's text as gzip unpacks it. */
std::string gunzip(const std::string &path)
{
	// If gzip can't be started the result is an empty string, which the comparisons in the tests
	// then report.
	std::string out;
	FILE *p = popen(("gzip -dc " + path).c_str(), "r");
	if (!p)
		return out;
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		out.append(buf, n);
	pclose(p);
	return out;
}

class Report : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The args of report() are the inside of a JSON object, without braces; here the whole
		// object is written out.
		ASSERT_EQ(0, core.start("{\"data_dir\":\"" + dir.path() + "\"}"));
	}

	/* The report is built before the reply: a generous wait for the
	 * large ones on a loaded machine. */
	Json report(const std::string &args)
	{
		return core.command("diag.report", args,
				    std::chrono::seconds(120));
	}

	// Declared before the core and so destroyed after it: the folder is the core's data_dir and
	// has to outlive it.
	TempDir dir;
	CoreHarness core;
};

// With neither files nor info the command still succeeds and writes a valid empty archive, which
// in the ZIP format is the 22 byte end record.
TEST_F(Report, NothingToPackGivesTheEndRecordAlone)
{
	const std::string zip = dir.file("r.zip");
	Json r = report("\"zip\":\"" + zip + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(0, r.obj("data").num("files"));
	EXPECT_EQ(0, r.obj("data").num("bytes"));
	const std::string b = read_text_file(zip);
	ASSERT_EQ(22u, b.size());
	EXPECT_EQ(0, b.compare(0, 4, "PK\x05\x06"));
}

// Puts each secret in its usual surroundings (a Digest response, JSON settings, SDP key lines, the
// info object) and looks for it in everything that comes out of both archives.
TEST_F(Report, SecretsAreMaskedBeforeTheChecksum)
{
	const std::string log = dir.file("core.log");
	ASSERT_TRUE(write_text_file(log,
		"REGISTER sip:example.test SIP/2.0\r\n"
		"Authorization: Digest username=\"alice\", response=\"0123abcd\"\r\n"
		"\r\nsettings {\"password\":\"hunter2\",\"token\":\"tok-9z\"}\n"
		"a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:c3J0cC1tYXN0ZXIta2V5|2^20\r\n"
		"a=key-mgmt:mikey bWlrZXktZGF0YQ==\r\n"));
	const std::string zip = dir.file("r.zip"), gz = dir.file("r.gz");
	Json r = report("\"files\":[\"" + log + "\"],\"info\":{\"user\":"
			"\"alice\",\"device_secret\":\"s3cr3t\"},\"zip\":\"" +
			zip + "\",\"gz\":\"" + gz + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	// The log and the info object count as one file each.
	EXPECT_EQ(2, r.obj("data").num("files"));

	EXPECT_EQ(0, run_quietly("unzip -t " + zip));
	EXPECT_EQ(0, run_quietly("gzip -t " + gz));
	const TempDir out;
	ASSERT_EQ(0, run_quietly("unzip -d " + out.path() + " " + zip));
	const std::string all = read_text_file(out.file("core.log")) +
				read_text_file(out.file("info.json")) +
				gunzip(gz);
	// The user name is not in this list: it stays readable, as the check of info.json below
	// expects.
	for (const char *secret : {"0123abcd", "hunter2", "tok-9z", "s3cr3t",
				   "c3J0cC1tYXN0ZXIta2V5", "bWlrZXktZGF0YQ=="})
		EXPECT_EQ(std::string::npos, all.find(secret)) << secret;
	EXPECT_NE(std::string::npos, all.find("<redacted>"));

	std::vector<ZipEntry> entries;
	ASSERT_TRUE(read_zip(read_text_file(zip), entries));
	ASSERT_EQ(2u, entries.size());
	uint64_t bytes = 0;
	for (const ZipEntry &e : entries) {
		EXPECT_EQ(20u, e.version);
		EXPECT_EQ(0x0800u, e.flags);
		EXPECT_EQ(0u, e.method);
		// The CRC is computed again over the text as packed. One taken before masking would
		// differ, and unzip would refuse the entry.
		EXPECT_EQ(e.crc, crc32(0, e.data.data(),
				       (uint32_t)e.data.size()));
		bytes += e.data.size();
	}
	// The reply counts the masked text of the entries, not the size of the archive.
	EXPECT_EQ((int64_t)bytes, r.obj("data").num("bytes"));
	EXPECT_EQ("core.log", entries[0].name);
	EXPECT_EQ("info.json", entries[1].name);
	// rfind with position 0 can match at the very start alone, so this is a "starts with" check.
	EXPECT_EQ(0u, entries[1].data.rfind("{\"user\":\"alice\",", 0));

	/* The bundle holds the same entries in the same order. */
	EXPECT_EQ("===== core.log =====\n" + entries[0].data +
		  "\n===== info.json =====\n" + entries[1].data + "\n",
		  gunzip(gz));
}

// A list item that is no string, a missing file and an info that is no object are passed over
// without failing the report; two files of the same name both stay in it.
TEST_F(Report, UnreadableAndNonTextFilesAreSkipped)
{
	const TempDir a, b;
	ASSERT_TRUE(write_text_file(a.file("sip.log"), "first"));
	ASSERT_TRUE(write_text_file(b.file("sip.log"), "second\0hidden"));
	std::string nul = "before";
	// The NUL is appended as a character, since a string literal converted to std::string would
	// end at it.
	nul.push_back('\0');
	nul += "after";
	{
		std::ofstream f(b.file("sip.log"), std::ios::binary);
		f << nul;
	}
	const std::string zip = dir.file("r.zip");
	Json r = report("\"files\":[\"" + a.file("sip.log") + "\",7,\"" +
			dir.file("missing.log") + "\",\"" + b.file("sip.log") +
			"\"],\"info\":5,\"zip\":\"" + zip + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(2, r.obj("data").num("files"));
	// "first" has 5 bytes and "before" 6: the text is cut at the NUL and the rest is not counted.
	EXPECT_EQ(11, r.obj("data").num("bytes"));
	std::vector<ZipEntry> entries;
	ASSERT_TRUE(read_zip(read_text_file(zip), entries));
	ASSERT_EQ(2u, entries.size());
	EXPECT_EQ("sip.log", entries[0].name);
	EXPECT_EQ("first", entries[0].data);
	EXPECT_EQ("sip.log", entries[1].name);
	EXPECT_EQ("before", entries[1].data);
}

/* Only the program's own files go to support: a link (to any file, or to
 * nothing), a hard link, a FIFO or a folder put into the logs folder by
 * another program is left out, and reading never waits on a FIFO. */
TEST_F(Report, OnlyRegularFilesOfTheLogsFolderAreRead)
{
	const TempDir logs, elsewhere;
	const std::string secret = elsewhere.file("secret.txt");
	ASSERT_TRUE(write_text_file(secret, "outside-secret"));
	ASSERT_TRUE(write_text_file(logs.file("core.log"), "own log"));
	ASSERT_EQ(0, symlink(secret.c_str(), logs.file("core.log.1").c_str()));
	// A hard link looks like a regular file even to lstat, so the file type alone can't rule it
	// out; its link count of 2 is what differs.
	ASSERT_EQ(0, link(secret.c_str(), logs.file("core.log.2").c_str()));
	// Nobody writes to this FIFO, so a plain blocking open for reading would hang and the command
	// would run into its timeout.
	ASSERT_EQ(0, mkfifo(logs.file("sip-trace.log").c_str(), 0600));
	ASSERT_EQ(0, mkdir(logs.file("svilo.log").c_str(), 0700));
	ASSERT_EQ(0, symlink(logs.file("gone").c_str(),
			     logs.file("svilo.log.1").c_str()));

	std::string files;
	// The one good file stands between the others, so that a refused entry is seen not to end the
	// list.
	for (const char *name : {"svilo.log", "svilo.log.1", "core.log",
				 "core.log.1", "core.log.2", "sip-trace.log"})
		files += std::string(files.empty() ? "" : ",") + "\"" +
			 logs.file(name) + "\"";
	const std::string zip = dir.file("r.zip");
	Json r = report("\"files\":[" + files + "],\"zip\":\"" + zip + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(1, r.obj("data").num("files"));
	std::vector<ZipEntry> entries;
	ASSERT_TRUE(read_zip(read_text_file(zip), entries));
	ASSERT_EQ(1u, entries.size());
	EXPECT_EQ("core.log", entries[0].name);
	EXPECT_EQ("own log", entries[0].data);
}

/* The archives go to folders other programs can write to (the downloads):
 * a link where an archive goes is replaced, what it points to is never
 * written or truncated. */
TEST_F(Report, AnArchiveReplacesALinkNeverWritesThroughIt)
{
	const TempDir elsewhere;
	const std::string victim = elsewhere.file("victim.txt");
	for (const char *kind : {"zip", "gz"}) {
		SCOPED_TRACE(kind);
		ASSERT_TRUE(write_text_file(victim, "keep me"));
		// The mode is set to a known value so that a chmod through the link would show as well as
		// a write.
		ASSERT_EQ(0, chmod(victim.c_str(), 0644));
		const std::string out = dir.file(std::string("r.") + kind);
		(void)unlink(out.c_str());
		ASSERT_EQ(0, symlink(victim.c_str(), out.c_str()));
		Json r = report("\"info\":{\"user\":\"alice\"},\"" +
				std::string(kind) + "\":\"" + out + "\"");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		EXPECT_EQ("keep me", read_text_file(victim));
		struct stat st = {};
		ASSERT_EQ(0, stat(victim.c_str(), &st));
		EXPECT_EQ(0644u, st.st_mode & 0777u);
		// lstat looks at the path itself; stat would follow a link that was left in place and
		// report its target as a regular file.
		ASSERT_EQ(0, lstat(out.c_str(), &st));
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(0, run_quietly(std::string(kind == std::string("zip") ? "unzip" : "gzip") +
				 " -t " + out));
	}
}

// 40 MiB go in and 32 * 1048576 = 33554432 bytes are packed; the cut file still makes a valid gzip
// stream.
TEST_F(Report, LargeFileIsCutAt32MiB)
{
	const std::string big = dir.file("big.log");
	{
		std::ofstream f(big, std::ios::binary);
		const std::string mib(1 << 20, 'x');
		for (int i = 0; i < 40; i++)
			f << mib;
	}
	const std::string gz = dir.file("r.gz");
	Json r = report("\"files\":[\"" + big + "\"],\"gz\":\"" + gz + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(33554432, r.obj("data").num("bytes"));
	EXPECT_EQ(0, run_quietly("gzip -t " + gz));
}

// A request that names no archive is invalid. A path in a folder that doesn't exist is a write
// failure, and then the other archive of the same request must not be left behind either.
TEST_F(Report, RefusalsAndWriteFailures)
{
	Json r = report("\"files\":[]");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("invalid", r.str("error"));

	const std::string nowhere = dir.file("no/such/dir/r.zip");
	r = report("\"info\":{},\"zip\":\"" + nowhere + "\",\"gz\":\"" +
		   dir.file("r.gz") + "\"");
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("write_failed", r.str("error"));
	EXPECT_FALSE(file_exists(dir.file("r.gz")));

	r = report("\"gz\":\"" + nowhere + "\"");
	EXPECT_EQ("write_failed", r.str("error"));
}

} // namespace

/* A report holds numbers and logs: its files are the user's alone, also
 * when an older file of that name was readable by everyone. */
TEST_F(Report, ArchivesAreReadableByTheirOwnerAlone)
{
	const std::string zip = dir.file("r.zip"), gz = dir.file("r.gz");
	// The second round puts files with mode 0644 in the way, as creating a file with mode 0600 has
	// no effect on the mode of one that exists.
	for (bool existed : {false, true}) {
		if (existed) {
			ASSERT_TRUE(write_text_file(zip, "old"));
			ASSERT_TRUE(write_text_file(gz, "old"));
			ASSERT_EQ(0, chmod(zip.c_str(), 0644));
			ASSERT_EQ(0, chmod(gz.c_str(), 0644));
		}
		const Json r = report("\"info\":{\"user\":\"alice\"},\"zip\":\"" +
				      zip + "\",\"gz\":\"" + gz + "\"");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		for (const std::string &f : {zip, gz}) {
			struct stat st = {};
			ASSERT_EQ(0, stat(f.c_str(), &st)) << f;
			EXPECT_EQ(0600u, st.st_mode & 0777u) << f << existed;
		}
		EXPECT_EQ(0, run_quietly("unzip -t " + zip));
		EXPECT_EQ(0, run_quietly("gzip -t " + gz));
	}
}
