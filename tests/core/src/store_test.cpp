// The state store against real files: round trips, refused names, the
// unchanged-write cache, the backup fall-back, files that can't be read
// and are never written over, failures and crashes in the middle of a
// write.
// GoogleTest and the standard headers come before libre's, whose
// re_types.h defines true and false as macros.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core.h"
#include "events.h"
#include "log.h"
#include "store.h"
#include "store_int.h"
#include "svilo_store_words.h"

#include "as_another_user.h"
#include "core_harness.h"
#include "test_dirs.h"

namespace {

/* The store works below the core's data directory; without a running core
 * the tests set it themselves. */
void set_data_dir(const std::string &dir)
{
	auto *cc = const_cast<struct core_conf *>(core_conf_get());
	str_ncpy(cc->data_dir, dir.c_str(), sizeof(cc->data_dir));
}

std::vector<std::string> events_seen;
std::vector<std::string> warnings_seen;

void collect_event(const char *json, void *arg)
{
	events_seen.emplace_back(json);
}

void collect_warning(uint32_t level, const char *msg)
{
	if (level == LEVEL_WARN)
		warnings_seen.emplace_back(msg);
}

/* A file far larger than a state file may be, that takes no room: only
 * its size is ever looked at. */
constexpr uintmax_t sparse_size = uintmax_t(2) << 30;

/* The first bytes of the file at path (all of a small one). */
std::string head_of(const std::string &path)
{
	std::string head(65536, '\0');
	FILE *f = fopen(path.c_str(), "rb");
	head.resize(f ? fread(&head[0], 1, head.size(), f) : 0);
	if (f)
		fclose(f);
	return head;
}

ino_t inode_of(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class StoreTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		set_data_dir(dir.path());
		log_level_set(LEVEL_INFO);
		events_seen.clear();
		warnings_seen.clear();
		core_event_handler_set(collect_event, nullptr);
		logh.h = collect_warning;
		log_register_handler(&logh);
	}

	void TearDown() override
	{
		log_unregister_handler(&logh);
		core_event_handler_set(nullptr, nullptr);
		set_data_dir("");
	}

	int write(const std::string &name, const std::string &json)
	{
		Json obj(json);
		EXPECT_TRUE(obj.valid()) << json;
		return store_write(name.c_str(), obj.get());
	}

	/* The stored object as compact JSON, or "error <code>". */
	std::string read(const std::string &name)
	{
		struct odict *o = nullptr;
		int err = store_read(name.c_str(), &o);
		if (err)
			return "error " + std::to_string(err);
		char *text = nullptr;
		EXPECT_EQ(0, json_print(&text, o));
		std::string out = text ? text : "";
		mem_deref(text);
		mem_deref(o);
		return out;
	}

	TempDir dir;
	struct log logh = {};
};

TEST_F(StoreTest, RoundTripCreatesPrivateFilesAndFolders)
{
	ASSERT_EQ(0, write("prov/identity.json", R"({"id":"a1","n":[1,2]})"));
	EXPECT_EQ(R"({"id":"a1","n":[1,2]})", read("prov/identity.json"));
	EXPECT_EQ(0600u, mode_of(dir.file("prov/identity.json")));
	EXPECT_EQ(0700u, mode_of(dir.file("prov")));
	EXPECT_FALSE(file_exists(dir.file("prov/identity.json.tmp")));
}

TEST_F(StoreTest, RefusedNamesTouchNothing)
{
	const std::string too_long(1100, 'n');
	const struct {
		const char *data_dir; /* nullptr: the test's folder */
		std::string name;
		int err;
	} cases[] = {
		{nullptr, "", ENOENT},
		{nullptr, "../escape.json", ENOENT},
		{nullptr, "a/../../escape.json", ENOENT},
		{nullptr, "..", ENOENT},
		{"", "settings.json", ENOENT},
		{nullptr, too_long, ENAMETOOLONG},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("name " + c.name.substr(0, 40));
		set_data_dir(c.data_dir ? c.data_dir : dir.path());
		struct odict *o = nullptr;
		EXPECT_EQ(c.err, write(c.name, R"({"a":1})"));
		EXPECT_EQ(c.err, store_read(c.name.c_str(), &o));
		EXPECT_EQ(c.err, store_remove(c.name.c_str()));
		EXPECT_EQ(nullptr, o);
	}
	EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
	EXPECT_FALSE(file_exists(dir.path() + "/../escape.json"));
}

TEST_F(StoreTest, UnchangedContentIsNotRewritten)
{
	const std::string path = dir.file("state.json");
	ASSERT_EQ(0, write("state.json", R"({"a":1})"));
	const ino_t first = inode_of(path);

	ASSERT_EQ(0, write("state.json", R"({"a":1})"));
	EXPECT_EQ(first, inode_of(path)) << "an identical write replaced the file";
	EXPECT_FALSE(file_exists(path + ".bak"));

	/* Changed content is written, the old file kept as the backup. */
	ASSERT_EQ(0, write("state.json", R"({"a":2})"));
	EXPECT_NE(first, inode_of(path));
	EXPECT_EQ(R"({"a":1})", read_text_file(path + ".bak"));
}

TEST_F(StoreTest, UnchangedContentIsWrittenWhenTheFileWentAway)
{
	const std::string path = dir.file("state.json");
	ASSERT_EQ(0, write("state.json", R"({"a":1})"));

	std::filesystem::remove(path);
	ASSERT_EQ(0, write("state.json", R"({"a":1})"));
	EXPECT_EQ(R"({"a":1})", read_text_file(path));

	/* Cut short behind the store's back: written again. */
	std::filesystem::resize_file(path, 3);
	ASSERT_EQ(0, write("state.json", R"({"a":1})"));
	EXPECT_EQ(R"({"a":1})", read_text_file(path));
}

TEST_F(StoreTest, UnreadableFileFallsBackToItsBackup)
{
	const struct {
		const char *what;
		void (*spoil)(const std::string &path);
	} cases[] = {
		{"truncated to 0 bytes",
		 [](const std::string &p) { std::filesystem::resize_file(p, 0); }},
		{"cut in the middle",
		 [](const std::string &p) { std::filesystem::resize_file(p, 5); }},
		{"not JSON", [](const std::string &p) { write_text_file(p, "hello"); }},
		{"a number that is not finite",
		 [](const std::string &p) { write_text_file(p, R"({"v":1e309})"); }},
		{"an integer out of range", [](const std::string &p) {
			 write_text_file(p, R"({"v":99999999999999999999})"); }},
		{"a string with NUL",
		 [](const std::string &p) { write_text_file(p, R"({"v":"a\u0000"})"); }},
		{"missing", [](const std::string &p) { std::filesystem::remove(p); }},
		{"larger than a state file may be",
		 [](const std::string &p) { std::filesystem::resize_file(p, sparse_size); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		warnings_seen.clear();
		const std::string path = dir.file("state.json");
		ASSERT_EQ(0, write("state.json", R"({"v":"old"})"));
		ASSERT_EQ(0, write("state.json", R"({"v":"new"})"));

		events_seen.clear();
		c.spoil(path);
		EXPECT_EQ(R"({"v":"old"})", read("state.json"));
		/* A file that was there is kept aside, and the screens hear of
		 * it; a missing one is no fault. */
		const bool was_there = strcmp(c.what, "missing") != 0;
		ASSERT_EQ(was_there ? 1u : 0u, events_seen.size());
		if (was_there) {
			const Json ev(events_seen[0]);
			EXPECT_EQ("store.unreadable", ev.str("ev"));
			EXPECT_EQ("state.json", ev.str("file"));
			EXPECT_EQ(path, ev.str("path"));
			EXPECT_TRUE(ev.boolean("previous"));
			EXPECT_FALSE(ev.boolean("refused"));
			EXPECT_EQ(0u, ev.str("kept").find(path + ".unreadable-"));
			EXPECT_TRUE(file_exists(ev.str("kept")));
			if (!strcmp(c.what, "larger than a state file may be")) {
				EXPECT_EQ("too_large", ev.str("error"));
				EXPECT_EQ(sparse_size, std::filesystem::file_size(ev.str("kept")));
			}
			std::filesystem::remove(ev.str("kept"));
		}
		ASSERT_EQ(1u, warnings_seen.size());
		EXPECT_EQ(0u, warnings_seen[0].find("store: state.json unreadable ("));
		EXPECT_NE(std::string::npos,
			  warnings_seen[0].find("), its previous copy is used"));
		EXPECT_EQ(R"({"v":"old"})", read_text_file(path)) << "not restored";

		/* The file holds the old content now: writing the newer content
		 * again must reach the disk. */
		ASSERT_EQ(0, write("state.json", R"({"v":"new"})"));
		EXPECT_EQ(R"({"v":"new"})", read_text_file(path));
		ASSERT_EQ(0, store_remove("state.json"));
	}
}

/* Whatever a string holds, the file is valid UTF-8 that reads back; a
 * double that is not finite is refused and the file stays as it was. */
TEST_F(StoreTest, WrittenFilesAreAlwaysValidJson)
{
	struct odict *o = nullptr;
	ASSERT_EQ(0, odict_alloc(&o, 4));
	ASSERT_EQ(0, odict_add_str(o, "name", "Forbidd\xfen"));
	ASSERT_EQ(0, store_write("state.json", o));
	const std::string text = read_text_file(dir.file("state.json"));
	EXPECT_EQ("{\"name\":\"Forbidd\xef\xbf\xbdn\"}", text);
	EXPECT_EQ(text, read("state.json"));

	ASSERT_EQ(0, odict_entry_add(o, "bad", ODICT_DOUBLE, HUGE_VAL));
	EXPECT_EQ(EINVAL, store_write("state.json", o));
	EXPECT_EQ(text, read_text_file(dir.file("state.json")));
	EXPECT_EQ(std::string::npos, read_text_file(dir.file("state.json"))
		  .find("inf"));
	mem_deref(o);
}

TEST_F(StoreTest, UnreadableFileWithoutBackupReportsItsError)
{
	const struct {
		const char *content; /* nullptr: no file */
		int err;
	} cases[] = {
		{nullptr, ENOENT},
		{"", EBADMSG},
		{"{\"a\":1,}", EBADMSG},
		{"[1,2]", EBADMSG},
		{"{\"a\":1} trailing", EBADMSG},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.content ? c.content : "(no file)");
		std::filesystem::remove(dir.file("state.json"));
		if (c.content) {
			ASSERT_TRUE(write_text_file(dir.file("state.json"),
						    c.content));
		}
		EXPECT_EQ("error " + std::to_string(c.err), read("state.json"));
	}
}

/* The files that a read kept aside, by name. */
std::vector<std::string> kept_aside(const std::string &dir)
{
	std::vector<std::string> out;
	for (const auto &f : std::filesystem::directory_iterator(dir))
		if (f.path().filename().string().find(".unreadable-") !=
		    std::string::npos)
			out.push_back(f.path().string());
	return out;
}

/* A file that can't be read, with no previous copy that reads, is left
 * as it is whatever the store is asked to write or remove under its name
 * (each write answers the read's error), said once on the screens, and
 * written again only once it reads. Both readers of the store behave so. */
TEST_F(StoreTest, UnreadableFileIsNeverWrittenOver)
{
	const struct {
		const char *what;
		void (*spoil)(const std::string &path);
		int err;
		const char *word;
		/* The member reader keeps what a cut file still holds. */
		bool members_refuse;
	} cases[] = {
		{"a folder in its place", [](const std::string &p) {
			 std::filesystem::create_directory(p);
			 write_text_file(p + "/inside", "kept");
		 }, EISDIR, "not_a_file", true},
		{"a pipe in its place",
		 [](const std::string &p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); },
		 EINVAL, "not_a_file", true},
		{"cut, no previous copy",
		 [](const std::string &p) { write_text_file(p, R"({"v":"ol)"); },
		 EBADMSG, "damaged", false},
		{"empty, no previous copy",
		 [](const std::string &p) { write_text_file(p, ""); },
		 EBADMSG, "damaged", true},
		{"no permission to read", [](const std::string &p) {
			 write_text_file(p, R"({"v":"old"})");
			 ASSERT_EQ(0, chmod(p.c_str(), 0));
		 }, EACCES, "no_access", true},
		/* Judged by its size, never read (that would take gigabytes). */
		{"larger than a state file may be", [](const std::string &p) {
			 write_text_file(p, R"({"v":"old"})");
			 std::filesystem::resize_file(p, sparse_size);
		 }, EFBIG, "too_large", true},
	};
	const std::string path = dir.file("state.json");
	for (bool members : {false, true}) {
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(c.what) +
				     (members ? ", read member by member" : ""));
			if (members && !c.members_refuse)
				continue;
			std::filesystem::remove_all(dir.path());
			std::filesystem::create_directory(dir.path());
			c.spoil(path);
			struct stat before;
			ASSERT_EQ(0, lstat(path.c_str(), &before));
			/* (A pipe is never opened here: it would wait.) */
			const bool regular = S_ISREG(before.st_mode);
			const std::string bytes = regular ? head_of(path) : "";
			events_seen.clear();
			warnings_seen.clear();
			{
				AsAnotherUser other(dir.path());
				ASSERT_TRUE(other.ok());
				struct odict *o = nullptr;
				EXPECT_EQ(c.err, members
					  ? store_read_members("state.json", &o, nullptr)
					  : store_read("state.json", &o));
				EXPECT_EQ(nullptr, o);
				for (int i = 0; i < 2; i++)
					EXPECT_EQ(c.err, write("state.json",
							       R"({"v":"new"})"));
				EXPECT_EQ(c.err, store_remove("state.json"));
				EXPECT_EQ(c.err, store_read("state.json", &o));
			}
			struct stat after;
			ASSERT_EQ(0, lstat(path.c_str(), &after));
			EXPECT_EQ(before.st_ino, after.st_ino);
			EXPECT_EQ(before.st_mode, after.st_mode);
			EXPECT_EQ(before.st_size, after.st_size);
			EXPECT_EQ(bytes, regular ? head_of(path) : "");
			EXPECT_FALSE(file_exists(path + ".bak"));
			EXPECT_TRUE(kept_aside(dir.path()).empty());

			ASSERT_EQ(1u, events_seen.size());
			const Json ev(events_seen[0]);
			EXPECT_EQ("store.unreadable", ev.str("ev"));
			EXPECT_EQ("state.json", ev.str("file"));
			EXPECT_EQ(path, ev.str("path"));
			EXPECT_EQ(c.word, ev.str("error"));
			EXPECT_FALSE(ev.str("message").empty());
			EXPECT_FALSE(ev.boolean("previous"));
			EXPECT_TRUE(ev.boolean("refused"));
			EXPECT_FALSE(ev.has("kept"));
			size_t said = 0;
			for (const std::string &w : warnings_seen)
				said += w.find("store: state.json unreadable (") == 0;
			EXPECT_EQ(1u, said) << "said once, read twice";

			/* Given back: it reads, and takes writes again. */
			std::filesystem::remove_all(path);
			ASSERT_TRUE(write_text_file(path, R"({"v":"back"})"));
			EXPECT_EQ(R"({"v":"back"})", read("state.json"));
			ASSERT_EQ(2u, events_seen.size());
			EXPECT_EQ("store.saved", Json(events_seen[1]).str("ev"));
			ASSERT_EQ(0, write("state.json", R"({"v":"new"})"));
			EXPECT_EQ(R"({"v":"new"})", read_text_file(path));
		}
	}
}

bool all_but_refused(const char *key, const struct odict_entry *e)
{
	return strcmp(key, "refused") != 0;
}

/* Member by member: a bad member costs itself only, the backup serves
 * only when it reads better, and a file that did not read whole is kept
 * aside, byte for byte, before what was read takes its place. */
TEST_F(StoreTest, MembersThatReadAreKeptAndTheFileIsKeptAside)
{
	const std::string good = R"({"a":1,"b":"two"})";
	const std::string deep = std::string(10000, '[') +
				 std::string(10000, ']');
	const struct {
		const char *what;
		const char *main;   /* nullptr: no file */
		std::string main_text;
		std::string bak;    /* "": no backup */
		std::string read;
		std::vector<std::string> dropped;  /* names logged */
	} cases[] = {
		{"whole", "", good, R"({"a":0})", good, {}},
		{"bad members, backup whole", "",
		 "{\"a\":1,\"u\":\"bad\xff\",\"d\":" + deep +
		 ",\"refused\":3,\"n\xfe\":4,\"x\":tru,\"b\":\"two\"}",
		 R"({"a":0})", good, {"u", "d", "n\xfe", "x"}},
		{"trailing comma", "", R"({"a":1,"b":"two",})", "", good, {}},
		{"text after the object", "", good + " {", "", good, {}},
		{"cut, backup whole", "", R"({"a":1,"b":"tw)", R"({"a":0})",
		 R"({"a":0})", {}},
		{"cut, no backup", "", R"({"a":1,"b":"tw)", "", R"({"a":1})", {}},
		{"cut, backup cut too", "", R"({"a":1,"b":"tw)", R"({"a":0,)",
		 R"({"a":1})", {}},
		{"not an object", "", "hello", "", "{}", {}},
		{"empty, backup whole", "", "", good, good, {}},
		{"missing, backup whole", nullptr, "", good, good, {}},
		{"missing, no backup", nullptr, "", "", "error 2", {}},
	};
	const std::string path = dir.file("state.json");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dir.path());
		std::filesystem::create_directory(dir.path());
		warnings_seen.clear();
		ASSERT_TRUE(!c.main || write_text_file(path, c.main_text));
		ASSERT_TRUE(c.bak.empty() ||
			    write_text_file(path + ".bak", c.bak));

		struct odict *o = nullptr;
		const int err = store_read_members("state.json", &o,
						   all_but_refused);
		std::string got = "error " + std::to_string(err);
		if (!err) {
			char *text = nullptr;
			ASSERT_EQ(0, json_print(&text, o));
			got = text;
			mem_deref(text);
			mem_deref(o);
		}
		EXPECT_EQ(c.read, got);

		const bool whole = c.main && c.main_text == good;
		const auto aside = kept_aside(dir.path());
		if (whole || !c.main) {
			EXPECT_TRUE(aside.empty());
		}
		else {
			ASSERT_EQ(1u, aside.size());
			EXPECT_EQ(c.main_text, read_text_file(aside[0]));
		}
		EXPECT_EQ(c.read, err ? got : read_text_file(path))
			<< "not written";
		EXPECT_EQ(c.bak, c.bak.empty() ? c.bak
					       : read_text_file(path + ".bak"));
		for (const std::string &name : c.dropped) {
			bool logged = false;
			for (const std::string &w : warnings_seen)
				logged |= w.find("store: state.json: " + name +
						 " dropped (") == 0;
			EXPECT_TRUE(logged) << name;
		}
	}
}

/* A link in a state file's place is not followed, whatever it points
 * to. */
TEST_F(StoreTest, ALinkInTheFilesPlaceIsNotFollowed)
{
	const std::string path = dir.file("state.json");
	ASSERT_TRUE(write_text_file(dir.file("elsewhere.json"), R"({"a":1})"));
	ASSERT_EQ(0, symlink("elsewhere.json", path.c_str()));
	struct odict *o = nullptr;
	EXPECT_EQ(ELOOP, store_read("state.json", &o));
	EXPECT_EQ(ELOOP, store_read_members("state.json", &o, nullptr));
	EXPECT_EQ(nullptr, o);
	ASSERT_EQ(0, write("state.json", R"({"a":2})"));
	EXPECT_EQ(R"({"a":1})", read_text_file(dir.file("elsewhere.json")));
	EXPECT_EQ(R"({"a":2})", read("state.json"));
}

TEST_F(StoreTest, RemoveDeletesTheFileAndItsCompanions)
{
	EXPECT_EQ(0, store_remove("never-written.json"));

	ASSERT_EQ(0, write("state.json", R"({"a":1})"));
	ASSERT_EQ(0, write("state.json", R"({"a":2})"));
	ASSERT_TRUE(write_text_file(dir.file("state.json.tmp"), "{\"a\""));
	ASSERT_TRUE(file_exists(dir.file("state.json.bak")));

	EXPECT_EQ(0, store_remove("state.json"));
	EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

	/* Forgotten by the cache too: the same content is written again. */
	ASSERT_EQ(0, write("state.json", R"({"a":2})"));
	EXPECT_EQ(R"({"a":2})", read("state.json"));
}

/* A failure between the steps of a write: the caller gets the error, the
 * file keeps what it held, every failure is logged, the interface is told
 * once while the file keeps failing the same way, and again once it is
 * written. */
struct Injection {
	const char *what;
	const char *name;
	void (*inject)(const std::string &dir);
	int err;
};

void PrintTo(const Injection &inj, std::ostream *os)
{
	*os << inj.what;
}

class StoreFailureTest : public StoreTest,
			 public ::testing::WithParamInterface<Injection> {};

TEST_P(StoreFailureTest, FailedWriteKeepsTheFileAndIsReported)
{
	const Injection &inj = GetParam();
	ASSERT_EQ(0, write(inj.name, R"({"v":"old"})"));
	inj.inject(dir.path());
	const std::string before = read(inj.name);
	warnings_seen.clear();

	for (int i = 0; i < 3; i++)
		EXPECT_EQ(inj.err, write(inj.name, R"({"v":"new"})"));

	EXPECT_EQ(before, read(inj.name));
	ASSERT_EQ(3u, warnings_seen.size());
	EXPECT_EQ(0u, warnings_seen[0].find(std::string("store: ") + inj.name +
					    " not written ("));
	ASSERT_EQ(1u, events_seen.size()) << "one store.error per fault";
	Json ev(events_seen[0]);
	EXPECT_EQ("store.error", ev.str("ev"));
	EXPECT_EQ(inj.name, ev.str("file"));
	EXPECT_EQ(dir.file(inj.name), ev.str("path"));
	EXPECT_EQ("not_a_file", ev.str("error"));
	EXPECT_FALSE(ev.str("message").empty());
}

/* Each file's failure is told by itself, whenever another file failed
 * before it; a file written again is told too, and a later failure of it
 * is a new one. */
TEST_F(StoreTest, EachFileIsToldOfByItself)
{
	const std::vector<std::string> names = {"a.json", "b.json", "c/d.json"};
	std::filesystem::create_directory(dir.file("c"));
	for (const std::string &name : names)
		std::filesystem::create_directory(dir.file(name + ".tmp"));
	for (int round = 0; round < 2; round++)
		for (const std::string &name : names)
			EXPECT_EQ(EISDIR, write(name, R"({"v":1})"));
	ASSERT_EQ(names.size(), events_seen.size());
	for (size_t i = 0; i < names.size(); i++) {
		const Json ev(events_seen[i]);
		EXPECT_EQ("store.error", ev.str("ev"));
		EXPECT_EQ(names[i], ev.str("file"));
	}

	std::filesystem::remove(dir.file("b.json.tmp"));
	ASSERT_EQ(0, write("b.json", R"({"v":2})"));
	ASSERT_EQ(names.size() + 1, events_seen.size());
	const Json saved(events_seen.back());
	EXPECT_EQ("store.saved", saved.str("ev"));
	EXPECT_EQ("b.json", saved.str("file"));
	EXPECT_EQ(dir.file("b.json"), saved.str("path"));
	ASSERT_EQ(0, write("b.json", R"({"v":2})"));
	EXPECT_EQ(names.size() + 1, events_seen.size()) << "nothing new";

	std::filesystem::create_directory(dir.file("b.json.tmp"));
	EXPECT_EQ(EISDIR, write("b.json", R"({"v":3})"));
	ASSERT_EQ(names.size() + 2, events_seen.size());
	EXPECT_EQ("store.error", Json(events_seen.back()).str("ev"));
}

/* A large file written off the core thread: what is read, written or
 * removed under its name after it waits for it, so that the newest content
 * lands last, and so does another file's write; a text that is no JSON
 * object is refused as any write's would be, the file keeping what it
 * held. */
TEST_F(StoreTest, AWriteLaterLandsBeforeWhatFollowsItAndRacesNothing)
{
	const auto later = [](const char *name, const std::string &text) {
		struct mbuf *mb = mbuf_alloc(text.size() + 1);
		EXPECT_EQ(0, mbuf_write_str(mb, text.c_str()));
		const int err = store_write_later(name, mb, nullptr, nullptr);
		mem_deref(mb);
		return err;
	};
	ASSERT_EQ(0, later("a.json", R"({"v":1})"));
	EXPECT_EQ(R"({"v":1})", read("a.json"));

	ASSERT_EQ(0, later("a.json", R"({"v":2})"));
	ASSERT_EQ(0, write("a.json", R"({"v":3})"));
	EXPECT_EQ(R"({"v":3})", read_text_file(dir.file("a.json")));
	EXPECT_EQ(R"({"v":2})", read_text_file(dir.file("a.json.bak")));

	ASSERT_EQ(0, later("a.json", R"({"v":4})"));
	ASSERT_EQ(0, store_remove("a.json"));
	EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

	ASSERT_EQ(0, later("b.json", R"({"v":5})"));
	ASSERT_EQ(0, later("c.json", R"({"v":6})"));
	EXPECT_EQ(R"({"v":5})", read_text_file(dir.file("b.json")));
	EXPECT_EQ(R"({"v":6})", read("c.json"));

	events_seen.clear();
	ASSERT_EQ(0, later("b.json", R"({"v":)"));
	EXPECT_EQ(R"({"v":5})", read("b.json"));
	ASSERT_EQ(1u, events_seen.size());
	const Json ev(events_seen[0]);
	EXPECT_EQ("store.error", ev.str("ev"));
	EXPECT_EQ("b.json", ev.str("file"));
	store_later_close();
}

/* Nothing is written that a start would refuse to read: the file keeps
 * what it held, and the screens hear why. */
TEST_F(StoreTest, NothingLargerThanAStateFileIsWritten)
{
	ASSERT_EQ(0, write("state.json", R"({"v":"old"})"));
	events_seen.clear();
	struct odict *o = nullptr;
	ASSERT_EQ(0, odict_alloc(&o, 4));
	ASSERT_EQ(0, odict_add_str(o, "v", std::string(SVILO_STATE_FILE_MAX, 'x').c_str()));
	EXPECT_EQ(EFBIG, store_write("state.json", o));
	mem_deref(o);
	EXPECT_EQ(R"({"v":"old"})", read_text_file(dir.file("state.json")));
	ASSERT_EQ(1u, events_seen.size());
	const Json ev(events_seen[0]);
	EXPECT_EQ("store.error", ev.str("ev"));
	EXPECT_EQ("too_large", ev.str("error"));
	ASSERT_EQ(0, store_remove("state.json"));
}

/* What the store writes, it reads back: a file that holds more than a
 * stranger's text may (items of one array past that bound) is written and
 * read whole; one that holds more than a state file may is not written,
 * and the file stays as it was. */
TEST_F(StoreTest, EveryFileItWritesReadsBack)
{
	const auto of_items = [](size_t n) {
		struct odict *o = nullptr, *arr = nullptr;
		EXPECT_EQ(0, odict_alloc(&o, 4));
		EXPECT_EQ(0, odict_alloc(&arr, 4));
		for (size_t i = 0; i < n; i++)
			EXPECT_EQ(0, odict_add_int(arr, std::to_string(i).c_str(), 1));
		EXPECT_EQ(0, odict_add_arr(o, "a", arr));
		mem_deref(arr);
		return o;
	};
	struct odict *o = of_items(JSON_ITEMS_MAX + 1);
	ASSERT_EQ(0, store_write("many.json", o));
	struct odict *back = nullptr;
	ASSERT_EQ(0, store_read("many.json", &back));
	EXPECT_TRUE(json_same(o, back));
	mem_deref(back);
	mem_deref(o);

	events_seen.clear();
	const std::string before = read_text_file(dir.file("many.json"));
	o = of_items(JSON_STATE_ITEMS_MAX + 1);
	EXPECT_EQ(EFBIG, store_write("many.json", o));
	mem_deref(o);
	EXPECT_EQ(before, read_text_file(dir.file("many.json")));
	ASSERT_EQ(1u, events_seen.size());
	EXPECT_EQ("too_large", Json(events_seen[0]).str("error"));
	ASSERT_EQ(0, store_read("many.json", &back));
	mem_deref(back);
	ASSERT_EQ(0, store_remove("many.json"));
}

INSTANTIATE_TEST_SUITE_P(Steps, StoreFailureTest, ::testing::Values(
	Injection{"folder_is_a_file", "blocked/state.json",
		  [](const std::string &d) {
			  std::filesystem::remove_all(d + "/blocked");
			  write_text_file(d + "/blocked", "x");
		  }, ENOTDIR},
	Injection{"temporary_file_blocked", "state.json",
		  [](const std::string &d) {
			  std::filesystem::create_directory(d + "/state.json.tmp");
		  }, EISDIR}),
	[](const ::testing::TestParamInfo<Injection> &p) {
		return std::string(p.param.what);
	});

/* Writes {"v": n, "pad": n-dependent text} for n = first, first + 1, ...
 * for ever, and tells the parent through fd once the first one is done. */
[[noreturn]] void versions_writer(const char *name, int64_t first, int fd)
{
	for (int64_t v = first;; v++) {
		struct odict *o = nullptr;
		(void)odict_alloc(&o, 4);
		std::string pad((size_t)(v % 50) * 97, 'x');
		(void)odict_add_int(o, "v", v);
		(void)odict_add_str(o, "pad", pad.c_str());
		const int err = store_write(name, o);
		mem_deref(o);
		if (err)
			_exit(1);
		if (v == first && ::write(fd, "w", 1) != 1)
			_exit(1);
	}
}

/* A child process writes a growing version number over and over and is
 * killed at varied moments after its first complete write: every read
 * afterwards gets a complete version, at least that first one, and never
 * fails. */
TEST_F(StoreTest, KilledWriterLeavesAReadableFile)
{
	const char *name = "crash/state.json";
	int64_t done = -1; /* the newest version known to be complete */

	for (int round = 0; round < 120; round++) {
		int fds[2];
		ASSERT_EQ(0, pipe(fds));
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			close(fds[0]);
			versions_writer(name, done + 1, fds[1]);
		}
		close(fds[1]);
		char c;
		const bool wrote = ::read(fds[0], &c, 1) == 1;
		close(fds[0]);
		if (wrote)
			usleep((useconds_t)((round * 211) % 4000));
		kill(pid, SIGKILL);
		int status = 0;
		ASSERT_EQ(pid, waitpid(pid, &status, 0));
		ASSERT_TRUE(wrote) << "the writer failed in round " << round;

		struct odict *o = nullptr;
		ASSERT_EQ(0, store_read(name, &o)) << "round " << round;
		int64_t v = -1;
		EXPECT_TRUE(odict_get_i64(o, "v", &v));
		const char *pad = odict_get_str(o, "pad");
		EXPECT_EQ((size_t)(v % 50) * 97, str_len(pad)) << "version " << v;
		EXPECT_GT(v, done) << "round " << round;
		done = v;
		mem_deref(o);

		for (const auto &f : std::filesystem::directory_iterator(
			     dir.file("crash"))) {
			const std::string fn = f.path().filename().string();
			EXPECT_TRUE(fn == "state.json" || fn == "state.json.bak" ||
				    fn == "state.json.tmp") << fn;
		}
	}
}

TEST(StoreJsonTest, DupCopiesEveryTypeAndSharesContainers)
{
	const char *text = R"({"o":{"a":1},"a":[1,"x"],"s":"t","i":-3,)"
			   R"("d":1.5,"b":true,"n":null})";
	Json src(text);
	ASSERT_TRUE(src.valid());

	struct odict *copy = nullptr;
	ASSERT_EQ(0, odict_dup(&copy, src.get()));
	char *printed = nullptr;
	ASSERT_EQ(0, json_print(&printed, copy));
	EXPECT_STREQ(R"({"o":{"a":1},"a":[1,"x"],"s":"t","i":-3,"d":1.5,)"
		     R"("b":true,"n":null})", printed);
	mem_deref(printed);

	/* The array is shared: a change through the copy shows in the source. */
	struct odict *arr = odict_entry_container(odict_lookup(copy, "a"));
	ASSERT_NE(nullptr, arr);
	ASSERT_EQ(0, odict_add_int(arr, "2", 7));
	EXPECT_EQ(3u, odict_count(odict_get_arr(src.get(), "a"), false));
	mem_deref(copy);

	ASSERT_EQ(0, odict_dup(&copy, nullptr));
	EXPECT_EQ(0u, odict_count(copy, false));
	mem_deref(copy);
}

struct ListItem {
	struct le le;
	int value;
};

int item_object(struct odict **out, const void *item)
{
	const int v = ((const ListItem *)item)->value;
	if (v < 0)
		return EBADMSG;
	struct odict *o;
	int err = odict_alloc(&o, 1);
	if (!err)
		err = odict_add_int(o, "v", v);
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

TEST(StoreJsonTest, ListArrayHoldsOneObjectPerElementInOrder)
{
	ListItem items[3] = {{LE_INIT, 4}, {LE_INIT, 5}, {LE_INIT, -1}};
	struct list l = LIST_INIT;
	list_append(&l, &items[0].le, &items[0]);
	list_append(&l, &items[1].le, &items[1]);

	struct odict *o = nullptr;
	ASSERT_EQ(0, odict_list_array(&o, "things", &l, item_object));
	char *printed = nullptr;
	ASSERT_EQ(0, json_print(&printed, o));
	EXPECT_STREQ(R"({"things":[{"v":4},{"v":5}]})", printed);
	mem_deref(printed);
	mem_deref(o);

	ASSERT_EQ(0, odict_list_array(&o, "things", nullptr, item_object));
	ASSERT_EQ(0, json_print(&printed, o));
	EXPECT_STREQ(R"({"things":[]})", printed);
	mem_deref(printed);
	mem_deref(o);

	/* An element without an object fails the whole. */
	list_append(&l, &items[2].le, &items[2]);
	o = nullptr;
	EXPECT_EQ(EBADMSG, odict_list_array(&o, "things", &l, item_object));
	EXPECT_EQ(nullptr, o);
	list_clear(&l);
}

} // namespace
