// Contacts against the local service: local-first editing and its
// normalisation, the first sync that uploads the local contacts, batches
// of changes, shared books, bad replies and forgetting.
#include "../data_fixture.h"

#include "corefeatures.h"
#include "services/contacts/contacts_int.h"
#include "store.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

TEST(ContactsNumber, NormalisesNorthAmericanNumbersOnly)
{
	const struct {
		const char *in, *out;
	} cases[] = {
		{"(514) 555-1234", "+15145551234"},
		{"1-514-555-1234", "+15145551234"},
		{"1.514.555.1234", "+15145551234"},
		{"(214) 155-1234", "2141551234"},
		{"555-1234", "5551234"},
		{"sip:Bob@example.com", "sip:Bob@example.com"},
		{"+33 1 42 68 53 00", "+33142685300"},
		{"514 555 123x", "514555123x"},
	};
	for (const auto &c : cases) {
		char out[260];
		contacts_phone_normalise(out, sizeof(out), c.in);
		EXPECT_STREQ(c.out, out) << c.in;
	}
}

/* The store alone, on this thread (no core running). */
TEST(ContactsStore, MatchesNumbersByTheirLastTenDigits)
{
	const char *const people[] = {
		"{\"name\":\"Ann\",\"number\":\"514-555-1234\"}",
		"{\"name\":\"Bo\",\"number\":\"555-9876\",\"favorite\":true}",
	};
	int n = 0;
	for (const char *p : people) {
		Json given(p);
		struct odict *c = nullptr;
		ASSERT_EQ(0, contacts_normalise(&c, given.get(),
						("t" + std::to_string(n++)).c_str(),
						"personal", nullptr));
		contacts_put(c);
	}
	bool fav = true;
	EXPECT_TRUE(contacts_has_number("1 (514) 555-1234", &fav));
	EXPECT_FALSE(fav);
	EXPECT_TRUE(contacts_has_number("sip:+15145551234@host", nullptr));
	EXPECT_TRUE(contacts_has_number("5559876", &fav));
	EXPECT_TRUE(fav);
	EXPECT_FALSE(contacts_has_number("514-555-9876", nullptr));
	EXPECT_FALSE(contacts_has_number("no digits", nullptr));
	contacts_remove("t0");
	EXPECT_FALSE(contacts_has_number("5145551234", nullptr));
	contacts_drop_all();
	EXPECT_FALSE(contacts_has_number("5559876", nullptr));
}

/* What the line keys read: the overlays' pairs of existing contacts, and
 * an attribute from the most specific scope (this computer's, of a core
 * not enrolled: "device:"; the profile's; the user's), the phone's entry
 * before the whole contact's within one scope. */
TEST(ContactsStore, OverlayPairsAndAttributesByScope)
{
	Json c1("{\"id\":\"c1\",\"first_name\":\"Ann\"}");
	contacts_put((struct odict *)mem_ref((void *)c1.get()));
	contacts_st.capabilities = (struct odict *)mem_ref(
		(void *)Json("{\"profile\":\"sales\"}").get());
	const char *const overlays[] = {
		"{\"scope\":\"user\",\"contact_id\":\"c1\",\"attrs\":{\"bw\":1,\"sd\":7}}",
		"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p1\","
		"\"attrs\":{\"bw\":0},\"seq\":4}",
		/* One that comes and goes: those after it keep their places. */
		"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p2\","
		"\"attrs\":{\"xx\":1},\"seq\":5}",
		"{\"scope\":\"profile:sales\",\"contact_id\":\"c1\",\"phone_id\":\"p2\","
		"\"attrs\":{\"sd\":3},\"seq\":6}",
		"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p2\","
		"\"deleted\":true,\"seq\":7}",
		"{\"scope\":\"device:\",\"contact_id\":\"c1\",\"phone_id\":\"\","
		"\"attrs\":{\"sd\":9},\"seq\":8}",
		"{\"scope\":\"user\",\"contact_id\":\"ghost\",\"attrs\":{\"bw\":1},\"seq\":9}",
		"{\"scope\":\"profile:other\",\"contact_id\":\"c1\",\"phone_id\":\"p3\","
		"\"attrs\":{\"bw\":5},\"seq\":10}",
		/* Ids that hold a "|" keep overlays apart that the text
		 * "user|c1|p1|x" would join. */
		"{\"scope\":\"user\",\"contact_id\":\"c1\",\"phone_id\":\"p1|x\","
		"\"attrs\":{\"bw\":2},\"seq\":11}",
		"{\"scope\":\"user\",\"contact_id\":\"c1|p1\",\"phone_id\":\"x\","
		"\"attrs\":{\"bw\":3},\"seq\":12}",
	};
	for (const char *o : overlays) {
		Json ov(o);
		ASSERT_TRUE(ov.valid()) << o;
		contacts_overlay_apply(ov.get());
	}
	std::vector<std::string> pairs;
	contacts_overlay_each([](const char *cid, const char *pid, void *arg) {
		static_cast<std::vector<std::string> *>(arg)->push_back(
			std::string(cid) + "/" + (pid ? pid : "(none)"));
	}, &pairs);
	EXPECT_EQ((std::vector<std::string>{"c1/(none)", "c1/p1", "c1/p2", "c1/p3",
					    "c1/p1|x"}),
		  pairs);

	const struct {
		const char *phone, *name;
		bool found;
		int64_t value;
	} cases[] = {
		{"p1", "bw", true, 0},       /* the phone's before the contact's */
		{"p2", "bw", true, 1},       /* the contact's */
		{"p2", "sd", true, 9},       /* this computer's before the profile's */
		{nullptr, "sd", true, 9},
		{"", "bw", true, 1},
		{"p3", "bw", true, 1},       /* not this profile's */
		{"p1", "xx", false, 0},
		{"p1|x", "bw", true, 2},
	};
	for (const auto &c : cases) {
		int64_t v = -1;
		EXPECT_EQ(c.found, contacts_attr("c1", c.phone, c.name, &v))
			<< (c.phone ? c.phone : "(none)") << " " << c.name;
		EXPECT_EQ(c.found ? c.value : -1, v)
			<< (c.phone ? c.phone : "(none)") << " " << c.name;
	}
	int64_t v = 0;
	EXPECT_FALSE(contacts_attr("ghost", nullptr, "zz", &v));
	EXPECT_TRUE(contacts_attr("ghost", nullptr, "bw", &v));
	EXPECT_FALSE(contacts_attr("c2", nullptr, "bw", &v));
	contacts_drop_all();
	int left = 0;
	contacts_overlay_each([](const char *, const char *, void *arg) {
		++*static_cast<int *>(arg);
	}, &left);
	EXPECT_EQ(0, left);
}

int listPrint(struct re_printf *pf, void *)
{
	return contacts_list_print(pf, true);
}

/* Each record reads back whole from the store, its name after it in a
 * list, while others are replaced and removed around it. */
TEST(ContactsStore, RecordsReadBackWholeAroundChanges)
{
	const char *const people[] = {
		"{\"first_name\":\"Zo\u00e9\",\"last_name\":\"\u00c5str\u00f6m\","
		"\"company\":\"Caf\u00e9 \u6771\u4eac\",\"phones\":[{\"type\":\"work\","
		"\"number\":\"514-555-0101\"},{\"type\":\"mobile\",\"number\":\"438-555-0102\"}],"
		"\"emails\":[{\"address\":\"zoe@example.com\"}],\"favorite\":true}",
		"{\"name\":\"Bo\",\"number\":\"555-9876\"}",
		"{\"name\":\"Cy \\\"Q\\\" Li\",\"number\":\"555-1111\"}",
	};
	std::vector<Json> stored;
	for (size_t n = 0; n < std::size(people); n++) {
		Json given(people[n]);
		ASSERT_TRUE(given.valid()) << people[n];
		struct odict *c = nullptr;
		ASSERT_EQ(0, contacts_normalise(&c, given.get(), ("t" + std::to_string(n)).c_str(),
						"personal", nullptr));
		stored.emplace_back(c);
		contacts_put(c);
	}
	/* t1 replaced in place, then t0 removed: t1 and t2 keep their
	 * records and their numbers. */
	Json again("{\"name\":\"Bo\",\"number\":\"555-9877\"}");
	struct odict *c = nullptr;
	ASSERT_EQ(0, contacts_normalise(&c, again.get(), "t1", "personal", nullptr));
	stored[1] = Json(c);
	contacts_put(c);
	const auto readBack = [](const char *id) {
		struct odict *r = contacts_find(id);
		Json j(r);
		mem_deref(r);
		return j;
	};
	EXPECT_TRUE(json_same(readBack("t0").get(), stored[0].get()));
	EXPECT_TRUE(contacts_has_number("438 555 0102", nullptr));
	contacts_remove("t0");
	EXPECT_FALSE(readBack("t0").valid());
	EXPECT_FALSE(contacts_has_number("438 555 0102", nullptr));
	EXPECT_FALSE(contacts_has_number("555-9876", nullptr));
	EXPECT_TRUE(contacts_has_number("555-9877", nullptr));
	for (size_t n = 1; n < stored.size(); n++)
		EXPECT_TRUE(json_same(readBack(("t" + std::to_string(n)).c_str()).get(),
				      stored[n].get())) << n;

	/* The list: each record with its display name added. */
	char *text = nullptr;
	ASSERT_EQ(0, re_sdprintf(&text, "%H", listPrint, nullptr));
	const Json list(text);
	mem_deref(text);
	ASSERT_TRUE(list.valid());
	const Json rows = list.obj("contacts");
	ASSERT_EQ(2u, rows.count());
	const std::vector<std::string> names = {"Bo", "Cy \"Q\" Li"};
	for (size_t n = 0; n < names.size(); n++) {
		const Json row = rows.obj(std::to_string(n).c_str());
		EXPECT_EQ(names[n], row.str("name"));
		EXPECT_EQ("t" + std::to_string(n + 1), row.str("id"));
		EXPECT_TRUE(json_same(stored[n + 1].obj("phones").get(), row.obj("phones").get()));
	}
	EXPECT_TRUE(list.has("seq"));
	EXPECT_EQ(0, list.num("pending"));
	contacts_drop_all();
	EXPECT_FALSE(readBack("t1").valid());
}

/* An edit undone (its file could not be written) after an upload's
 * answer took the changes queued before it off the queue's front takes
 * back its own change only: the changes that wait their turn stay. */
TEST(ContactsStore, AnUndoAfterAnUploadTakesBackOnlyItsOwn)
{
	/* A contact of the user's, stored, and its change queued. */
	const auto edit = [](const std::string &id) {
		const Json given("{\"name\":\"Person " + id + "\",\"number\":\"555-01" +
				 std::to_string(10 + id[0] - 'a') + "\"}");
		struct odict *c = nullptr, *change = nullptr;
		ASSERT_EQ(0, contacts_normalise(&c, given.get(), id.c_str(), "personal", nullptr));
		ASSERT_EQ(0, contacts_create_change(&change, c, true));
		ASSERT_EQ(0, contacts_queue_add(change, (struct odict *)mem_ref(c)));
		contacts_put(c);
	};
	for (const char *id : {"a", "b", "c"})
		edit(id);
	struct contacts_undo own;
	edit("d");
	own.added.push_back(contacts_key("d"));
	/* The service took the first two. */
	contacts_queue_drop(2);
	contacts_kept(own, EIO);
	std::vector<std::string> waiting;
	for (const struct contacts_change &q : contacts_st.queue)
		waiting.push_back(odict_get_str(q.local, "id"));
	EXPECT_EQ(std::vector<std::string>{"c"}, waiting);
	EXPECT_FALSE(contacts_exists("d"));
	EXPECT_TRUE(contacts_exists("c"));
	contacts_drop_all();
	EXPECT_TRUE(contacts_st.queue.empty());
}

class Contacts : public DataFixture {
protected:
	/* Only a hung core misses it: a list of many megabytes takes its
	 * time to encode and read on a loaded machine. */
	static constexpr ms reply_max{60000};

	Json save(const std::string &contact)
	{
		return core.command("contacts.save", "\"contact\":" + contact);
	}
	Json list()
	{
		return core.command("contacts.list", "", reply_max).obj("data");
	}
	Json contact(const std::string &id)
	{
		const Json l = list().obj("contacts");
		for (const std::string &k : l.keys())
			if (l.obj(k.c_str()).str("id") == id)
				return l.obj(k.c_str());
		return Json();
	}
	/* Enrolled with a contacts service; waits for the first full sync. */
	void synced(bool start = true)
	{
		service.provisioning().set_member("contacts_seq", "1");
		if (start)
			start_core();
		enrol_by_key();
		ASSERT_TRUE(service.routes().wait("GET", "/v1/contacts", 1,
						  reply_max));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" &&
			       e.boolean("synced") && !e.num("pending");
		}, reply_max).valid());
	}
};

TEST_F(Contacts, ASimpleContactIsNormalised)
{
	start_core();
	const Json r = save("{\"name\":\"Jean Paul Tremblay\","
			    "\"number\":\"1.514.555.1234\"}");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string id = r.obj("data").str("id");
	EXPECT_EQ(18u, id.size());
	const Json c = contact(id);
	EXPECT_EQ("Jean Paul", c.str("first_name"));
	EXPECT_EQ("Tremblay", c.str("last_name"));
	EXPECT_EQ("personal", c.str("book"));
	EXPECT_EQ("Jean Paul Tremblay", c.str("name"));
	const Json phone = c.obj("phones").obj("0");
	EXPECT_EQ("+15145551234", phone.str("number"));
	EXPECT_EQ("work", phone.str("type"));
	EXPECT_EQ(10u, phone.str("id").size());
	EXPECT_EQ(phone.str("id"), c.str("primary_phone"));

	const Json other = save("{\"name\":\"Dallas\",\"number\":"
				"\"(214) 155-1234\"}");
	EXPECT_EQ("2141551234", contact(other.obj("data").str("id"))
					.obj("phones").obj("0").str("number"));
	EXPECT_EQ("invalid", save("{\"phones\":[{\"ext\":\"12\"}]}")
				     .str("error"));
	EXPECT_EQ("invalid", core.command("contacts.save", "\"contact\":1")
				     .str("error"));
	EXPECT_EQ("not_found", save("{\"id\":\"c_nope\",\"name\":\"x\"}")
				       .str("error"));
}

TEST_F(Contacts, AnUnchangedSaveEmitsNothing)
{
	start_core();
	const std::string id = save("{\"name\":\"Ann Lee\",\"numbers\":"
				    "[{\"number\":\"514 555 0001\"}],"
				    "\"tags\":[\"a\",\"a\",\"\"]}")
				       .obj("data").str("id");
	const Json c = contact(id);
	EXPECT_EQ(1u, c.obj("tags").count());
	const Json phone = c.obj("phones").obj("0");
	const size_t from = core.event_count();
	const Json r = save("{\"id\":\"" + id + "\",\"first_name\":\"Ann\","
			    "\"last_name\":\"Lee\",\"tags\":[\"a\"],"
			    "\"phones\":[{\"id\":\"" + phone.str("id") +
			    "\",\"number\":\"+15145550001\"}]}");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(id, r.obj("data").str("id"));
	/* A later edit's event shows the unchanged save sent none. */
	ASSERT_TRUE(save("{\"id\":\"" + id + "\",\"name\":\"Ann Li\"}")
			    .boolean("ok"));
	ASSERT_TRUE(wait("contacts.changed", from).valid());
	EXPECT_EQ(1u, count_since("contacts.changed", from));
}

TEST_F(Contacts, TheFirstSyncImportsThenFetchesEverythingIn500s)
{
	start_core();
	std::string people;
	for (int i = 0; i < 501; i++)
		people += std::string(i ? "," : "") + "{\"name\":\"P" +
			  std::to_string(i) + "\",\"number\":\"514555" +
			  std::to_string(1000 + i) + "\"}";
	const Json r = core.command("contacts.import",
				    "\"contacts\":[" + people + "]");
	EXPECT_EQ(501, r.obj("data").num("imported"));
	EXPECT_EQ(0, core.command("contacts.import", "\"contacts\":[" + people +
				  "]").obj("data").num("imported"));
	EXPECT_EQ("not_synced", core.command("contacts.sync").str("error"));

	synced(false);
	const auto posts = service.routes().requests("POST",
						     "/v1/contacts/changes");
	ASSERT_EQ(2u, posts.size());
	EXPECT_EQ(500u, Json(posts[0].body).obj("changes").count());
	const Json last = Json(posts[1].body).obj("changes");
	ASSERT_EQ(1u, last.count());
	EXPECT_EQ("create", last.obj("0").str("op"));
	EXPECT_TRUE(last.obj("0").boolean("import"));
	EXPECT_EQ("since=0", service.routes().requests("GET", "/v1/contacts")
				     .at(0).query);
	EXPECT_EQ(501u, service.contacts().count());
	EXPECT_EQ(501u, list().obj("contacts").count());
}

TEST_F(Contacts, APatchKeepsTheIdsOfEntriesSentWithoutThem)
{
	synced();
	const std::string id = save("{\"name\":\"Bo\",\"number\":"
				    "\"514 555 0002\"}").obj("data").str("id");
	ASSERT_TRUE(service.routes().wait("POST", "/v1/contacts/changes", 1,
					  ms(15000)));
	const std::string pid = contact(id).obj("phones").obj("0").str("id");
	ASSERT_TRUE(save("{\"id\":\"" + id + "\",\"first_name\":\"Bo\","
			 "\"phones\":[{\"number\":\"514 555 0003\"}]}")
			    .boolean("ok"));
	ASSERT_TRUE(service.routes().wait("POST", "/v1/contacts/changes", 2,
					  ms(15000)));
	const Json change = Json(service.routes()
		.requests("POST", "/v1/contacts/changes").at(1).body)
		.obj("changes").obj("0");
	EXPECT_EQ("patch", change.str("op"));
	const Json phones = change.obj("phones");
	EXPECT_FALSE(phones.has("add"));
	EXPECT_FALSE(phones.has("remove"));
	EXPECT_EQ(pid, phones.obj("update").obj("0").str("id"));
	EXPECT_EQ("+15145550003", phones.obj("update").obj("0").str("number"));
}

TEST_F(Contacts, ASharedBooksContactCannotBeEdited)
{
	service.contacts().set_books("[{\"id\":\"personal\",\"writable\":true},"
				     "{\"id\":\"shared\",\"writable\":false}]");
	service.contacts().add("{\"id\":\"s1\",\"book\":\"shared\","
			       "\"first_name\":\"Desk\",\"phones\":[]}");
	synced();
	ASSERT_TRUE(contact("s1").valid());
	EXPECT_EQ("read_only", save("{\"id\":\"s1\",\"name\":\"X\"}")
				       .str("error"));
	EXPECT_EQ("read_only", core.command("contacts.delete",
					    "\"contact_id\":\"s1\"").str("error"));
	EXPECT_EQ("read_only", save("{\"book\":\"shared\",\"name\":\"Y\"}")
				       .str("error"));
	EXPECT_EQ("Desk", contact("s1").str("first_name"));
}

TEST_F(Contacts, ABadFetchLeavesTheStateFileUntouched)
{
	synced();
	ASSERT_TRUE(save("{\"name\":\"Kept\",\"number\":\"5145550009\"}")
			    .boolean("ok"));
	/* The file is written once the fetch after the upload ends. */
	for (int i = 0; i < 1500 &&
	     file_text("contacts.json").find("\"queue\":[]") == std::string::npos; i++)
		std::this_thread::sleep_for(ms(10));
	const std::string before = file_text("contacts.json");
	ASSERT_NE(std::string::npos, before.find("\"queue\":[]"));
	const struct {
		svc::Scripted reply;
		const char *log;
	} cases[] = {
		{{200, "nope"}, "contacts: fetch failed (not_json, 200)"},
		{{200, "{\"contacts\":{}}"}, "contacts: fetch failed (bad_member, 200)"},
		{{200, "{\"seq\":\"5\",\"contacts\":[]}"},
		 "contacts: fetch failed (bad_member, 200)"},
		{{200, "{\"contacts\":[{\"name\":\"no id\"}]}"},
		 "contacts: fetch failed (bad_contact, 200)"},
		{{200, "{\"contacts\":[],\"x\":\"" +
		  std::string(CONTACTS_REPLY_MAX, 'x') + "\"}"},
		 "contacts: fetch failed (File too large, "},
		{{500, "{}"}, "contacts: fetch failed (refused, 500)"},
		{{503, "{\"error\":{\"code\":\"busy\"}}"},
		 "contacts: fetch failed (refused, 503)"},
	};
	for (const auto &c : cases) {
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/contacts", c.reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));
		EXPECT_TRUE(logged(c.log, from).valid()) << c.log;
		EXPECT_EQ(before, file_text("contacts.json")) << c.log;
		EXPECT_EQ(0u, count_since("contacts.changed", from)) << c.log;
	}
}

/* A service that does not split its contacts into pages: 2,500 contacts
 * with long notes (10 MB, over the request layer's usual 8 MiB) come down
 * in one reply. */
TEST_F(Contacts, AReplyOverEightMebibytesComesDownWhole)
{
	service.contacts().generate(2500, 4000);
	synced();
	const Json l = list();
	EXPECT_EQ(2500u, l.obj("contacts").count());
	EXPECT_FALSE(l.has("error"));
	EXPECT_EQ(4000u, l.obj("contacts").obj("2499").str("note").size());
}

/* A sync that fails is told (once per failure, with the wait before the
 * next try), stands in contacts.list until one goes through, keeps every
 * contact and change, and is tried again after 15 s, then 30 s. */
TEST_F(Contacts, AFailedSyncIsToldAndTriedAgain)
{
	service.contacts().add("{\"id\":\"s1\",\"book\":\"personal\","
			       "\"first_name\":\"Held\",\"phones\":[]}");
	clock.shorten("contacts.sync", 15000);
	synced();
	const struct {
		const char *method, *path, *op, *code;
		svc::Scripted reply;
		int64_t status;
		const char *log;
	} cases[] = {
		{"GET", "/v1/contacts", "fetch", "refused", {500, "{}"}, 500,
		 "contacts: fetch failed (refused, 500)"},
		{"POST", "/v1/contacts/changes", "upload", "refused", {500, "{}"}, 500,
		 "contacts: post failed (refused, 500)"},
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.code + std::string(" ") + c.op);
		service.routes().clear_scripts();
		service.routes().script(c.method, c.path, c.reply, 2);
		const size_t from = core.event_count();
		const size_t asked = service.routes().count(c.method, c.path);
		const size_t waits = clock.delays("contacts.sync").size();
		if (!strcmp(c.op, "upload")) {
			++n;
			ASSERT_TRUE(save("{\"name\":\"New " + std::to_string(n) +
					 "\",\"number\":\"5145550" +
					 std::to_string(100 + n) + "\"}").boolean("ok"));
		} else
			ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));

		const Json told = wait("contacts.error", from);
		ASSERT_TRUE(told.valid());
		EXPECT_EQ(c.op, told.str("op"));
		EXPECT_EQ(c.code, told.str("code"));
		EXPECT_EQ(c.status, told.num("status"));
		EXPECT_EQ(15, told.num("retry_s"));
		EXPECT_TRUE(logged(c.log, from).valid()) << c.log;
		/* Tried again at once (the 15 s cut short), failed again: the
		 * next try waits 30 s. */
		std::vector<uint64_t> d;
		for (int i = 0; i < 3000 && (d.size() < waits + 2 || d.back() != 30000); i++) {
			std::this_thread::sleep_for(ms(5));
			d = clock.delays("contacts.sync");
		}
		ASSERT_FALSE(d.empty());
		EXPECT_EQ(30000u, d.back());
		EXPECT_EQ(asked + 2, service.routes().count(c.method, c.path));
		EXPECT_EQ(2u, count_since("contacts.error", from));

		const Json l = list();
		EXPECT_EQ(c.op, l.obj("error").str("op"));
		EXPECT_EQ(c.code, l.obj("error").str("code"));
		EXPECT_EQ(c.status, l.obj("error").num("status"));
		EXPECT_EQ(size_t(1 + n), l.obj("contacts").count());
		EXPECT_EQ(!strcmp(c.op, "upload") ? 1 : 0, l.num("pending"));

		/* The next try goes through: the failure no longer stands. */
		const size_t ok_from = core.event_count();
		ASSERT_TRUE(core.command("contacts.sync").boolean("ok"));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" && !e.has("error") &&
			       !e.num("pending");
		}, ms(15000), ok_from).valid());
		EXPECT_FALSE(list().has("error"));
		EXPECT_EQ(size_t(1 + n), service.contacts().count());
	}
}

/* A reply refused for its size (70,000 contacts in one reply, more items
 * than one array of a reply may hold; one past the request's cap) is no
 * failure of the network: told once as "too_large", without a wait before
 * a retry, and not asked for again by itself; the contacts held stay. The
 * user's "Sync now" asks again (not told again), and the service's right
 * reply ends it. */
TEST_F(Contacts, AReplyRefusedForItsSizeIsToldOnceAndNotRetried)
{
	service.contacts().add("{\"id\":\"s1\",\"book\":\"personal\","
			       "\"first_name\":\"Held\",\"phones\":[]}");
	/* Also run under valgrind: every wait is a long one. */
	const ms patient(180000);
	/* Any wait before a retry is cut short: a retry would come at once. */
	clock.shorten("contacts.sync");
	synced();
	const struct {
		const char *what;
		std::string reply;
		const char *log;
	} cases[] = {
		{"70,000 contacts in one reply",
		 "{\"full\":true,\"more\":false,\"seq\":9,\"contacts\":[" +
		 [] {
			 std::string l;
			 for (int i = 0; i < 70000; i++)
				 l += (i ? ",{\"id\":\"b" : "{\"id\":\"b") +
				      std::to_string(i) + "\"}";
			 return l;
		 }() + "]}",
		 "prov: reply to GET /v1/contacts not taken: the reply holds too "
		 "many items in one array or object"},
		{"a reply past the request's cap",
		 "{\"contacts\":[],\"x\":\"" + std::string(CONTACTS_REPLY_MAX, 'x') +
		 "\"}", "contacts: fetch failed (File too large, "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/contacts", {200, c.reply});
		const size_t from = core.event_count();
		const size_t asked = service.routes().count("GET", "/v1/contacts");
		const size_t waits = clock.delays("contacts.sync").size();
		ASSERT_TRUE(core.command("contacts.sync", "", patient).boolean("ok"));
		const Json told = wait("contacts.error", from, patient);
		ASSERT_TRUE(told.valid());
		EXPECT_EQ("fetch", told.str("op"));
		EXPECT_EQ("too_large", told.str("code"));
		EXPECT_FALSE(told.has("retry_s"));
		EXPECT_TRUE(logged(c.log, from, patient).valid());
		/* No wait before another try was started: the sync asked for
		 * starts at once, nothing else. */
		const auto no_retry = [&] {
			const std::vector<uint64_t> d = clock.delays("contacts.sync");
			return std::all_of(d.begin() + (long)waits, d.end(),
					   [](uint64_t w) { return w == 0; });
		};
		EXPECT_TRUE(no_retry());

		/* Asked again by the user: the same refusal, not told again. */
		const size_t again = core.event_count();
		ASSERT_TRUE(core.command("contacts.sync", "", patient).boolean("ok"));
		EXPECT_TRUE(logged(c.log, again, patient).valid());
		EXPECT_EQ(asked + 2, service.routes().count("GET", "/v1/contacts"));
		EXPECT_TRUE(no_retry());
		const Json l = list();
		EXPECT_EQ("too_large", l.obj("error").str("code"));
		EXPECT_EQ(1u, count_since("contacts.error", from));
		EXPECT_EQ("Held", contact("s1").str("first_name"));

		service.routes().clear_scripts();
		const size_t ok_from = core.event_count();
		ASSERT_TRUE(core.command("contacts.sync", "", patient).boolean("ok"));
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" && !e.has("error") &&
			       !e.num("pending");
		}, patient, ok_from).valid());
	}
}

TEST_F(Contacts, StopForgetsSyncedContactsButNeverLocalOnes)
{
	start_core();
	ASSERT_TRUE(save("{\"name\":\"Local\",\"number\":\"5145550100\"}")
			    .boolean("ok"));
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_EQ(1u, list().obj("contacts").count());
	synced(false);
	EXPECT_EQ(1u, list().obj("contacts").count());
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_EQ(0u, list().obj("contacts").count());
	EXPECT_FALSE(std::filesystem::exists(data_file("contacts.json")));
}

} // namespace

namespace {

/* Pages that say there is more: each next page is asked for as soon as
 * the last one is taken in, with its sequence number, and no timer runs
 * between them. */
TEST_F(Contacts, TheNextPageIsFetchedAtOnce)
{
	service.provisioning().set_member("contacts_seq", "1");
	const struct {
		const char *body;
		const char *since;
	} pages[] = {
		{"{\"full\":true,\"more\":true,\"seq\":10,\"contacts\":[{\"id\":\"a\"}]}", "since=0"},
		{"{\"more\":true,\"seq\":11,\"contacts\":[{\"id\":\"b\"}]}", "since=10"},
		{"{\"more\":true,\"seq\":12,\"contacts\":[{\"id\":\"c\"}]}", "since=11"},
		{"{\"more\":false,\"seq\":13,\"contacts\":[{\"id\":\"d\"}]}", "since=12"},
	};
	for (const auto &p : pages)
		service.routes().script("GET", "/v1/contacts", {200, p.body}, 1);
	start_core();
	enrol_by_key();
	ASSERT_TRUE(core.wait_for([](const Json &e) {
		return e.str("ev") == "contacts.changed" && e.obj("contacts").count() == 4;
	}, reply_max).valid());
	const auto asked = service.routes().requests("GET", "/v1/contacts");
	ASSERT_EQ(std::size(pages), asked.size());
	for (size_t i = 0; i < asked.size(); i++)
		EXPECT_EQ(pages[i].since, asked[i].query) << i;
	/* The sync's one start, and no wait before a page. */
	for (uint64_t d : clock.delays("contacts.sync"))
		EXPECT_EQ(0u, d);
}

/* A service that always says there is more, without moving on: the page
 * that moved nothing counts as a failure and the fetch backs off instead
 * of asking again and again. */
TEST_F(Contacts, PagesThatStandStillBackOff)
{
	service.provisioning().set_member("contacts_seq", "1");
	service.routes().script("GET", "/v1/contacts",
		{200, "{\"full\":true,\"more\":true,\"seq\":7,\"contacts\":[]}"},
		2);
	start_core();
	enrol_by_key();
	/* The first fetch and its next page at once, then the back-off. */
	ASSERT_TRUE(wait("contacts.error").valid());
	EXPECT_EQ("stalled", wait("contacts.error").str("code"));
	EXPECT_EQ((std::vector<uint64_t>{0, 15000}), clock.delays("contacts.sync"));
	EXPECT_EQ(2u, service.routes().count("GET", "/v1/contacts"));
}

} // namespace
