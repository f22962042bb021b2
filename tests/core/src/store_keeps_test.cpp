// The state store under a running core: a change that can't be written is
// answered "not_saved", kept in memory (but a contact: the contacts' list
// is what their file keeps), told to the screens file by file and written
// as soon as it can be (or at the end); a file that can't be
// read waits for the user, who may have it kept aside; a data folder that
// can't be written is said at start, and the memo commands answer all the
// same. Failures are made with real files: a folder where the store puts
// its temporary file, a damaged file, a file where the folder should be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core_harness.h"
#include "fake_clock.h"
#include "store_changes.h"
#include "test_dirs.h"

namespace {

using ms = std::chrono::milliseconds;

class StoreKeeps : public ::testing::Test {
protected:
	std::string data_dir() const { return dir.path() + "/core"; }
	std::string data_file(const std::string &name) const
	{
		return data_dir() + "/" + name;
	}
	void start()
	{
		ASSERT_EQ(0, core.start("{\"audio\":{\"driver\":\"aufile\"},"
					"\"data_dir\":\"" + data_dir() + "\"}"));
	}

	std::vector<Json> change(const std::string &text)
	{
		return store_changes::make(core, text);
	}

	/* Blocks (or frees) the temporary file of every changed file. */
	void block_writes(bool block)
	{
		for (const std::string &name : store_changes::files) {
			if (block)
				std::filesystem::create_directories(data_file(name + ".tmp"));
			else
				std::filesystem::remove(data_file(name + ".tmp"));
		}
	}

	/* Each file holds text once the core has stopped; the contacts'
	 * only when with_contact (a contact that was not written is not
	 * kept). */
	void expect_on_disk(const std::string &text, bool with_contact)
	{
		for (const std::string &name : store_changes::files)
			EXPECT_EQ(name != "contacts.json" || with_contact,
				  read_text_file(data_file(name)).find(text) !=
				  std::string::npos) << name;
	}

	Json wait_file_event(const std::string &ev, const std::string &file,
			     size_t from = 0)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == ev && e.str("file") == file;
		}, ms(15000), from);
	}

	TempDir dir;
	FakeClock clock;
	CoreHarness core;
};

TEST_F(StoreKeeps, ChangesThatCantBeWrittenAreSaidAndWrittenLater)
{
	start();
	for (const Json &r : change("first"))
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	block_writes(true);

	const size_t from = core.event_count();
	for (const Json &r : change("second")) {
		EXPECT_FALSE(r.boolean("ok")) << r.text();
		EXPECT_EQ("not_saved", r.str("error"));
		EXPECT_FALSE(r.str("message").empty());
	}
	for (const std::string &name : store_changes::files) {
		const Json ev = wait_file_event("store.error", name, from);
		ASSERT_TRUE(ev.valid()) << name;
		EXPECT_EQ(data_file(name), ev.str("path"));
		EXPECT_EQ("not_a_file", ev.str("error"));
	}
	/* The changes hold while they wait; the contact is not kept. */
	EXPECT_TRUE(store_changes::held_but_contact(core, "second"));
	EXPECT_FALSE(store_changes::holds_contact(core, "second"));

	block_writes(false);
	for (const std::string &name : store_changes::files)
		ASSERT_TRUE(wait_file_event("store.saved", name, from).valid()) << name;
	const std::vector<uint64_t> delays = clock.delays("store.retry");
	ASSERT_FALSE(delays.empty());
	EXPECT_EQ(1000u, delays.front());
	core.stop();
	expect_on_disk("second", false);
}

TEST_F(StoreKeeps, WhatWaitsIsWrittenAtTheEnd)
{
	clock.hold("store.retry");
	start();
	block_writes(true);
	for (const Json &r : change("keptattheend"))
		EXPECT_EQ("not_saved", r.str("error")) << r.text();
	EXPECT_FALSE(store_changes::holds_contact(core, "keptattheend"));
	block_writes(false);
	core.stop();
	expect_on_disk("keptattheend", false);
}

/* A damaged file with no previous copy: left as it is, every change to it
 * answered "not_saved" (and not kept), until the user lets the store keep
 * it aside; what the program holds then takes its place, and changes are
 * kept again. */
TEST_F(StoreKeeps, AnUnreadableFileWaitsForTheUser)
{
	const std::string damaged = R"({"version":2,"contacts":[{"id":"c_1","na)";
	std::filesystem::create_directories(data_dir());
	ASSERT_TRUE(write_text_file(data_file("contacts.json"), damaged));
	start();
	const Json told = wait_file_event("store.unreadable", "contacts.json");
	ASSERT_TRUE(told.valid());
	EXPECT_EQ("damaged", told.str("error"));
	EXPECT_TRUE(told.boolean("refused"));
	EXPECT_FALSE(told.boolean("previous"));

	const Json r = core.command("contacts.save",
				    "\"contact\":{\"name\":\"Ada\",\"number\":\"5145550101\"}");
	EXPECT_EQ("not_saved", r.str("error")) << r.text();
	EXPECT_EQ(damaged, read_text_file(data_file("contacts.json")));
	EXPECT_FALSE(store_changes::holds_contact(core, "Ada"));

	EXPECT_EQ("not_found", core.command("store.release",
					    "\"file\":\"settings-user.json\"").str("error"));
	const size_t from = core.event_count();
	const Json released = core.command("store.release", "\"file\":\"contacts.json\"");
	ASSERT_TRUE(released.boolean("ok")) << released.text();
	const std::string kept = released.obj("data").str("kept");
	EXPECT_EQ(0u, kept.find(data_file("contacts.json.unreadable-")));
	EXPECT_EQ(damaged, read_text_file(kept));
	ASSERT_TRUE(wait_file_event("store.saved", "contacts.json", from).valid());
	EXPECT_EQ(std::string::npos,
		  read_text_file(data_file("contacts.json")).find("Ada"));
	EXPECT_TRUE(core.command("contacts.save", "\"contact\":{\"name\":\"Ada\","
				 "\"number\":\"5145550101\"}").boolean("ok"));
	EXPECT_NE(std::string::npos,
		  read_text_file(data_file("contacts.json")).find("Ada"));
}

/* Every file the core reads whole at start, each 2 GB (sparse): judged
 * by its size, never read, so the start neither waits nor fills memory;
 * each is left as it was, told "too_large", and waits for the user. */
TEST_F(StoreKeeps, FilesOfGigabytesAreNotRead)
{
	const std::vector<std::string> names = {
		"settings-user.json", "contacts.json", "memo/index.json",
		"prov/identity.json", "iam.json"};
	const uintmax_t size = uintmax_t(2) << 30;
	for (const std::string &name : names) {
		std::filesystem::create_directories(
			std::filesystem::path(data_file(name)).parent_path());
		ASSERT_TRUE(write_text_file(data_file(name), "{}"));
		std::filesystem::resize_file(data_file(name), size);
	}
	start();
	/* The computer's identity is read when provisioning starts. */
	EXPECT_TRUE(core.command("prov.start", "\"url\":\"https://127.0.0.1:1\"").boolean("ok"));
	for (const std::string &name : names) {
		const Json ev = wait_file_event("store.unreadable", name);
		ASSERT_TRUE(ev.valid()) << name;
		EXPECT_EQ("too_large", ev.str("error")) << name;
		EXPECT_TRUE(ev.boolean("refused")) << name;
		EXPECT_EQ(size, std::filesystem::file_size(data_file(name))) << name;
	}
	/* The core answers, on what it holds without them. */
	EXPECT_TRUE(core.command("settings.list").boolean("ok"));
	EXPECT_TRUE(core.command("contacts.list").boolean("ok"));
}

/* Each store falls back to its previous copy when its file is damaged:
 * the damaged file is kept aside, and the screens hear of it. */
TEST_F(StoreKeeps, EveryStoreFallsBackToItsPreviousCopy)
{
	start();
	for (const char *text : {"older", "newer"})
		for (const Json &r : change(text))
			ASSERT_TRUE(r.boolean("ok")) << r.text();
	core.stop();
	for (const std::string &name : store_changes::files)
		ASSERT_TRUE(write_text_file(data_file(name), "{\"cut"));

	start();
	EXPECT_TRUE(store_changes::held(core, "older"));
	for (const std::string &name : store_changes::files) {
		const Json ev = wait_file_event("store.unreadable", name);
		ASSERT_TRUE(ev.valid()) << name;
		EXPECT_TRUE(ev.boolean("previous"));
		EXPECT_EQ("{\"cut", read_text_file(ev.str("kept")));
	}
}

/* Where a file stands in the way of the data folder, nothing can be
 * written: the screens hear it at start, and the memo commands answer
 * with a reason instead of not knowing themselves. */
TEST_F(StoreKeeps, AFolderThatCantBeWrittenIsSaid)
{
	ASSERT_TRUE(write_text_file(dir.path() + "/blocked", "a file"));
	const std::string folder = dir.path() + "/blocked/core";
	ASSERT_EQ(0, core.start("{\"audio\":{\"driver\":\"aufile\"},"
				"\"data_dir\":\"" + folder + "\"}"));
	const Json ev = core.wait_event("store.folder");
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ(folder, ev.str("path"));
	EXPECT_FALSE(ev.boolean("usable"));
	EXPECT_EQ("not_a_file", ev.str("error"));

	const Json note = core.command("memo.note", "\"number\":\"5145550101\","
				       "\"text\":\"call back\"");
	EXPECT_EQ("not_saved", note.str("error")) << note.text();
	EXPECT_TRUE(core.command("memo.list").boolean("ok"));
	EXPECT_EQ("not_found", core.command("memo.delete", "\"clip\":\"x\"").str("error"));
	EXPECT_EQ("not_saved", core.command("settings.set", "\"key\":\"diag.stun_server\","
					    "\"value\":\"x\"").str("error"));
}

} // namespace
