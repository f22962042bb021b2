// What the contacts client takes in, it keeps: more contacts than one
// reply may hold, paged by the service or imported while the service
// takes none of the changes, read back whole at the next start, with the
// service there or gone, and never kept aside as damaged; a change that
// the contacts' file could not hold is refused whole, and the list stays
// what the file keeps.
#include "../data_fixture.h"

#include "jsonmembers.h"

#include <filesystem>

namespace {

/* The value text of a member of the object text (empty when none). */
std::string member_text(const std::string &text, const char *key)
{
	struct found {
		std::string key, value;
	} f = {std::string("\"") + key + "\"", ""};
	(void)json_members(text.data(), text.size(),
			   [](const struct json_member *m, void *arg) {
		auto *want = static_cast<struct found *>(arg);
		if (std::string(m->name.p, m->name.l) == want->key)
			want->value.assign(m->value.p, m->value.l);
	}, &f);
	return f.value;
}

/* The items of an array text. */
size_t items_of(const std::string &array)
{
	struct json_items_walk w;
	struct pl item;
	size_t n = 0;
	if (json_items_begin(&w, array.data(), array.size()))
		return SIZE_MAX;
	while (!json_items_next(&w, &item))
		n++;
	return n;
}

class ContactsKept : public DataFixture {
protected:
	/* Tens of thousands of contacts take their time on a loaded
	 * machine, under AddressSanitizer too. */
	static constexpr ms slow{240000};

	/* "contacts.list" as the data's short members, and its number of
	 * contacts. */
	Json list(size_t *count)
	{
		const Json r = core.command("contacts.list", "", slow);
		EXPECT_TRUE(r.boolean("ok"));
		const std::string data = member_text(r.text(), "data");
		*count = items_of(member_text(data, "contacts"));
		return Json(data);
	}
	size_t listed()
	{
		size_t n = 0;
		(void)list(&n);
		return n;
	}
	/* The contacts in the state file. */
	size_t in_file()
	{
		return items_of(member_text(file_text("contacts.json"), "contacts"));
	}
	/* Nothing of the data folder was kept aside as unreadable. */
	std::vector<std::string> kept_aside()
	{
		std::vector<std::string> names;
		for (const auto &e : std::filesystem::recursive_directory_iterator(data_dir()))
			if (e.path().filename().string().find(".unreadable-") !=
			    std::string::npos)
				names.push_back(e.path().filename().string());
		return names;
	}
	/* Another start of the core on the same data folder: its own file is
	 * read and judged as it was written. */
	void restart()
	{
		core.stop();
		start_core();
	}
	void enrolled_with_contacts()
	{
		service.provisioning().set_member("contacts_seq", "1");
		enrol_by_key();
	}
	/* 20,000 contacts imported, 5,000 at a time, each batch answered
	 * "ok". */
	void import_twenty_thousand()
	{
		for (int batch = 0; batch < 4; batch++) {
			std::string list;
			for (int i = 0; i < 5000; i++) {
				const std::string k = std::to_string(batch * 5000 + i);
				list += std::string(i ? "," : "") +
					"{\"name\":\"Imported " + k +
					"\",\"number\":\"+1438" +
					std::string(7 - k.size(), '0') + k + "\"}";
			}
			const Json r = core.command("contacts.import",
						    "\"contacts\":[" + list + "]",
						    slow);
			ASSERT_TRUE(r.boolean("ok")) << r.text();
			EXPECT_EQ(5000, r.obj("data").num("imported"));
		}
	}
	/* Waits until the service's contacts are taken in, n pages of
	 * them, and written. */
	void in_step(size_t pages, size_t from)
	{
		size_t taken = 0;
		ASSERT_TRUE(core.wait_for([&](const Json &e) {
			const std::string msg = e.str("msg");
			taken += e.str("ev") == "log" &&
				 msg.find("contacts: a page of") == 0 &&
				 msg.find("taken in") != std::string::npos;
			return taken == pages &&
			       msg.find("contacts: in step at") == 0;
		}, slow, from).valid());
	}
	/* Waits until the contacts are in step and their file, printed
	 * and written off the core thread after that, has landed. */
	void written_in_step(size_t from)
	{
		bool stepped = false;
		ASSERT_TRUE(core.wait_for([&](const Json &e) {
			const std::string msg = e.str("msg");
			stepped |= msg.find("contacts: in step at") == 0;
			return stepped &&
			       msg.find("store: contacts.json written") == 0;
		}, slow, from).valid());
	}
};

/* 50,000 contacts, 10,000 a page: more than one text of a stranger may
 * hold (600,000 values, 150,000 objects and arrays), as many as the
 * service holds. */
TEST_F(ContactsKept, FiftyThousandPagedComeBackAfterRestarts)
{
	service.contacts().generate(50000);
	service.contacts().set_page(10000);
	start_core();
	const size_t from = core.event_count();
	enrolled_with_contacts();
	in_step(5, from);
	EXPECT_EQ(50000u, listed());
	written_in_step(from);
	EXPECT_EQ(50000u, in_file());

	/* With the service there: the file reads whole, nothing is fetched
	 * whole again, nothing kept aside. */
	restart();
	EXPECT_EQ(50000u, listed());
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(service.routes().wait("GET", "/v1/contacts", 6, slow));
	EXPECT_EQ(50000u, listed());
	/* And with the service gone. */
	restart();
	service.stop();
	EXPECT_EQ(50000u, listed());
	EXPECT_EQ(50000u, in_file());
	EXPECT_EQ(0u, core.events_named("store.unreadable").size());
	EXPECT_EQ(std::vector<std::string>{}, kept_aside());
}

/* 20,000 imported, 5,000 at a time, each batch answered "ok", while the
 * service refuses every change: the 25,000 listed, with the 20,000
 * changes that wait for the service, come back after a restart. */
TEST_F(ContactsKept, TwentyThousandImportedWhileTheServiceTakesNoneComeBack)
{
	service.contacts().generate(5000);
	service.routes().script("POST", "/v1/contacts/changes", {500, "{}"});
	start_core();
	const size_t from = core.event_count();
	enrolled_with_contacts();
	in_step(1, from);
	ASSERT_NO_FATAL_FAILURE(import_twenty_thousand());
	size_t n = 0;
	EXPECT_EQ(20000, list(&n).num("pending"));
	EXPECT_EQ(25000u, n);

	restart();
	service.stop();
	EXPECT_EQ(20000, list(&n).num("pending"));
	EXPECT_EQ(25000u, n);
	EXPECT_EQ(0u, core.events_named("store.unreadable").size());
	EXPECT_EQ(std::vector<std::string>{}, kept_aside());
}

/* 20,000 contacts imported before the first sync, which the service
 * refuses: their changes are made over many turns of the loop (a
 * command answered meanwhile), all queued, and come back after a
 * restart. */
TEST_F(ContactsKept, TheFirstSyncOfTwentyThousandIsSpreadOverTurns)
{
	service.routes().script("POST", "/v1/contacts/changes", {500, "{}"});
	start_core();
	ASSERT_NO_FATAL_FAILURE(import_twenty_thousand());
	const size_t from = core.event_count();
	enrolled_with_contacts();
	const std::string made = "contacts: 20000 changes of the first sync "
				 "queued over ";
	/* Until they go up. */
	while (service.routes().requests("POST", "/v1/contacts/changes")
		       .empty())
		ASSERT_TRUE(core.command("prov.status", "", slow).boolean("ok"));
	const Json line = logged(made, from, ms(0));
	ASSERT_TRUE(line.valid());
	EXPECT_GT(std::stoul(line.str("msg").substr(made.size())), 1u);
	size_t n = 0;
	EXPECT_EQ(20000, list(&n).num("pending"));
	EXPECT_TRUE(list(&n).boolean("synced"));
	restart();
	service.stop();
	EXPECT_EQ(20000, list(&n).num("pending"));
	EXPECT_EQ(20000u, n);
}

/* Contacts of sixteen numbers and sixteen addresses each, imported until
 * their file could hold no more (with the room their changes take at the
 * first sync): a batch that would not fit is refused whole ("too_large"),
 * down to one contact; the list is what the file holds, before and after
 * a restart. */
TEST_F(ContactsKept, AChangeTheFileCouldNotHoldIsRefusedWhole)
{
	start_core();
	auto contact = [](int k) {
		std::string phones, emails;
		for (int i = 0; i < 16; i++) {
			const std::string n = std::to_string(k * 16 + i);
			phones += std::string(i ? "," : "") +
				  "{\"type\":\"work\",\"number\":\"+1514" +
				  std::string(7 - n.size(), '0') + n + "\"}";
			emails += std::string(i ? "," : "") + "{\"address\":\"p" + n +
				  "@example.com\"}";
		}
		return "{\"first_name\":\"Person " + std::to_string(k) +
		       "\",\"phones\":[" + phones + "],\"emails\":[" + emails + "]}";
	};
	/* Batches of 1,000 until one is refused, then of half as many, down
	 * to one contact. */
	size_t kept = 0, batch = 1000, refusals = 0;
	int next = 0;
	for (int turn = 0; turn < 80 && batch; turn++) {
		std::string list;
		for (size_t i = 0; i < batch; i++)
			list += (i ? "," : "") + contact(next + (int)i);
		const std::string file_before = file_text("contacts.json");
		const Json r = core.command("contacts.import",
					    "\"contacts\":[" + list + "]", slow);
		if (r.boolean("ok")) {
			kept += (size_t)r.obj("data").num("imported");
			next += (int)batch;
			continue;
		}
		refusals++;
		EXPECT_EQ("too_large", r.str("error"));
		EXPECT_EQ(file_before, file_text("contacts.json"));
		EXPECT_EQ(kept, listed());
		batch /= 2;
	}
	ASSERT_EQ(0u, batch);
	EXPECT_GE(refusals, 10u);
	const Json one = core.command("contacts.save",
				      "\"contact\":" + contact(next), slow);
	EXPECT_FALSE(one.boolean("ok"));
	EXPECT_EQ("too_large", one.str("error"));
	EXPECT_EQ(kept, listed());

	restart();
	EXPECT_EQ(kept, listed());
	EXPECT_EQ(kept, in_file());
	EXPECT_EQ(0u, core.events_named("store.unreadable").size());
}

} // namespace
