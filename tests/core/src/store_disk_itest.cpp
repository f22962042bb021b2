// The state store in the driver program on disks of the test's own: a
// small tmpfs filled to its last byte and then freed, and one mounted
// read-only. Every change the core acknowledged is there after a restart;
// those it could not write at once were answered "not_saved", told file
// by file, and written once the space came back, or at the end; but for
// the contacts, whose list is always what their file keeps: a contact
// that could not be written is not kept.
#include <gtest/gtest.h>

#include "core_process.h"
#include "small_disk.h"
#include "store_changes.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ms = std::chrono::milliseconds;

class StoreDiskIntegration : public ::testing::Test {
protected:
	static std::string options(const SmallDisk &disk)
	{
		return "{\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" +
		       disk.path() + "\"}";
	}
	static const char *no_disk()
	{
		return "no mount namespace here (needs root or user namespaces, "
		       "and unshare)";
	}
	static Json file_event(CoreProcess &core, const std::string &ev,
			       const std::string &file, size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == ev && e.str("file") == file;
		}, ms(30000), from);
	}
};

TEST_F(StoreDiskIntegration, AFullDiskLosesNothingAcknowledged)
{
	SmallDisk disk("1m");
	if (!disk.ok())
		GTEST_SKIP() << no_disk();
	{
		CoreProcess core;
		ASSERT_EQ(0, core.start_with(options(disk)));
		for (const Json &r : store_changes::make(core, "first"))
			ASSERT_TRUE(r.boolean("ok")) << r.text();

		ASSERT_EQ(0, disk.fill());
		size_t from = core.event_count();
		for (const Json &r : store_changes::make(core, "second")) {
			EXPECT_EQ("not_saved", r.str("error")) << r.text();
			EXPECT_EQ("No space left on device", r.str("message"));
		}
		for (const std::string &name : store_changes::files) {
			const Json ev = file_event(core, "store.error", name, from);
			ASSERT_TRUE(ev.valid()) << name;
			EXPECT_EQ("no_space", ev.str("error"));
			EXPECT_EQ(disk.path() + "/" + name, ev.str("path"));
		}
		disk.free();
		for (const std::string &name : store_changes::files)
			ASSERT_TRUE(file_event(core, "store.saved", name, from).valid())
				<< name;

		/* Full again; freed just before the end. */
		ASSERT_EQ(0, disk.fill());
		for (const Json &r : store_changes::make(core, "third"))
			EXPECT_EQ("not_saved", r.str("error")) << r.text();
		disk.free();
		EXPECT_TRUE(core.stop());
	}
	CoreProcess again;
	ASSERT_EQ(0, again.start_with(options(disk)));
	EXPECT_TRUE(store_changes::held_but_contact(again, "third"));
	const std::string contacts = again.command("contacts.list").text();
	EXPECT_NE(std::string::npos, contacts.find("first"));
	for (const char *name : {"second", "third"})
		EXPECT_EQ(std::string::npos, contacts.find(name)) << name;
}

/* An import of a hundred contacts while the disk is full: refused
 * ("not_saved", told "no_space"), and none of them listed, before or
 * after a restart, as none is in the file. */
TEST_F(StoreDiskIntegration, AnImportThatCantBeWrittenIsNotListed)
{
	SmallDisk disk("1m");
	if (!disk.ok())
		GTEST_SKIP() << no_disk();
	std::string list;
	for (int i = 0; i < 100; i++)
		list += std::string(i ? "," : "") + "{\"name\":\"Imported " +
			std::to_string(i) + "\",\"number\":\"+1438555" +
			std::to_string(1000 + i) + "\"}";
	auto listed = [](CoreProcess &core) {
		const std::string text = core.command("contacts.list").text();
		size_t n = 0;
		for (size_t at = 0; (at = text.find("\"Imported ", at)) !=
		     std::string::npos; at++)
			n++;
		return n;
	};
	{
		CoreProcess core;
		ASSERT_EQ(0, core.start_with(options(disk)));
		ASSERT_TRUE(store_changes::make(core, "first")[1].boolean("ok"));
		ASSERT_EQ(0, disk.fill());
		const size_t from = core.event_count();
		const Json r = core.command("contacts.import",
					    "\"contacts\":[" + list + "]");
		EXPECT_EQ("not_saved", r.str("error")) << r.text();
		EXPECT_EQ("No space left on device", r.str("message"));
		const Json ev = file_event(core, "store.error", "contacts.json",
					   from);
		ASSERT_TRUE(ev.valid());
		EXPECT_EQ("no_space", ev.str("error"));
		EXPECT_EQ(0u, listed(core));
		disk.free();
		EXPECT_TRUE(core.stop());
	}
	CoreProcess again;
	ASSERT_EQ(0, again.start_with(options(disk)));
	EXPECT_EQ(0u, listed(again));
	EXPECT_NE(std::string::npos,
		  again.command("contacts.list").text().find("first"));
	/* With room again, the same import is kept. */
	const Json r = again.command("contacts.import",
				     "\"contacts\":[" + list + "]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(100, r.obj("data").num("imported"));
	EXPECT_EQ(100u, listed(again));
}

/* A watch of a contact while the disk is full: refused ("not_saved") and
 * not kept, so that neither the next change written, once there is room,
 * nor a restart holds it. */
TEST_F(StoreDiskIntegration, AWatchThatCantBeWrittenIsNotKept)
{
	SmallDisk disk("1m");
	if (!disk.ok())
		GTEST_SKIP() << no_disk();
	const auto watched = [&disk] {
		std::ifstream f(disk.path() + "/contacts.json");
		std::stringstream s;
		s << f.rdbuf();
		return s.str().find("\"bw\"") != std::string::npos;
	};
	std::string id;
	{
		CoreProcess core;
		ASSERT_EQ(0, core.start_with(options(disk)));
		const Json made = store_changes::make(core, "first")[1];
		ASSERT_TRUE(made.boolean("ok")) << made.text();
		id = made.obj("data").str("id");
		ASSERT_EQ(0, disk.fill());
		const Json r = core.command("contacts.watch",
					    "\"contact_id\":\"" + id + "\"");
		EXPECT_EQ("not_saved", r.str("error")) << r.text();
		disk.free();
		const Json second = core.command("contacts.save",
			"\"contact\":{\"name\":\"second\"}");
		ASSERT_TRUE(second.boolean("ok")) << second.text();
		EXPECT_FALSE(watched());
		EXPECT_TRUE(core.stop());
	}
	EXPECT_FALSE(watched());
	CoreProcess again;
	ASSERT_EQ(0, again.start_with(options(disk)));
	EXPECT_TRUE(store_changes::holds_contact(again, "second"));
	/* With room, the watch is kept. */
	ASSERT_TRUE(again.command("contacts.watch", "\"contact_id\":\"" +
				  id + "\"").boolean("ok"));
	EXPECT_TRUE(watched());
}

TEST_F(StoreDiskIntegration, AReadOnlyFolderSaysNothingCanBeSaved)
{
	SmallDisk disk("64k", true);
	if (!disk.ok())
		GTEST_SKIP() << no_disk();
	CoreProcess core;
	ASSERT_EQ(0, core.start_with(options(disk)));
	const Json ev = core.wait_for([](const Json &e) {
		return e.str("ev") == "store.folder";
	}, ms(15000));
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ(disk.path(), ev.str("path"));
	EXPECT_FALSE(ev.boolean("usable"));
	EXPECT_EQ("read_only", ev.str("error"));
	for (const Json &r : store_changes::make(core, "lost")) {
		EXPECT_EQ("not_saved", r.str("error")) << r.text();
		EXPECT_EQ("Read-only file system", r.str("message"));
	}
	/* The contact is not listed: nothing keeps it. */
	EXPECT_EQ(std::string::npos,
		  core.command("contacts.list").text().find("lost"));
	EXPECT_TRUE(core.command("memo.list").boolean("ok"));
}

} // namespace
