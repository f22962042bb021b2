// The user's import of a year's worth of contacts, with a year of a busy
// office's data taken in first and the service taking none of the
// changes: the core keeps answering commands and SIP requests while the
// contacts come in, and the import's own answer comes once they are all
// in and kept.
#include "../data_fixture.h"

#include "../../sip_wire.h"
#include "imported_contacts.h"
#include "sipp.h"
#include "year.h"

#include <ctime>

namespace {

class ContactsImport : public DataFixture {
protected:
	/* Tens of thousands of contacts take their time on a loaded
	 * machine, under AddressSanitizer too. */
	static constexpr ms slow{240000};

	/* The import's command text: n contacts. */
	static std::string import_of(size_t n, uint64_t id)
	{
		return "{\"id\":" + std::to_string(id) +
		       ",\"cmd\":\"contacts.import\",\"contacts\":" +
		       imported_contacts(n, std::to_string(id)) + "}";
	}

	/* The answer to an OPTIONS sent on wire (0: none came). */
	int options(SipWire &wire)
	{
		static int n = 0;
		const std::string to = "sip:alice@127.0.0.1:" +
				       std::to_string(port_);
		const std::string id = "import-opt-" + std::to_string(++n);
		wire.send_text("OPTIONS " + to + " SIP/2.0\r\n"
			       "Via: SIP/2.0/UDP " + wire.local() +
			       ";branch=z9hG4bK" + id + "\r\n"
			       "From: <sip:peer@" + wire.local() + ">;tag=" + id +
			       "\r\nTo: <" + to + ">\r\n"
			       "Call-ID: " + id + "\r\n"
			       "CSeq: 1 OPTIONS\r\n"
			       "Max-Forwards: 70\r\n"
			       "Content-Length: 0\r\n\r\n");
		std::string answer;
		return wire.next_answer(&answer, slow);
	}

	/* The answer to the command id, when it came from index from on. */
	Json answered(uint64_t id, size_t from, ms within)
	{
		return core.wait_for([id](const Json &e) {
			return e.str("ev") == "result" && e.num("id") == (int64_t)id;
		}, within, from);
	}

	/* The ids of the answers from index from on, in order, each
	 * checked to be "ok". */
	std::vector<uint64_t> answers_since(size_t from)
	{
		std::vector<uint64_t> order;
		const std::vector<Json> all = core.events();
		for (size_t i = from; i < all.size(); i++)
			if (all[i].str("ev") == "result") {
				EXPECT_TRUE(all[i].boolean("ok")) << all[i].text();
				order.push_back((uint64_t)all[i].num("id"));
			}
		return order;
	}

	/* How many contacts are listed, then those of the names listed. */
	std::string listed_with(const std::vector<std::string> &names)
	{
		const std::string text = core.command("contacts.list", "", slow).text();
		std::string kept = std::to_string(Json::whole(text).obj("data").obj("contacts").count());
		for (const std::string &name : names)
			if (text.find("\"" + name + "\"") != std::string::npos)
				kept += " " + name;
		return kept;
	}

	/* The bytes of the last contacts' file that the store's writer
	 * thread wrote before the answer to command id (0: none). */
	size_t written_before_answer(uint64_t id, size_t from)
	{
		static const std::string line =
			"store: contacts.json written off the core thread (";
		const std::vector<Json> all = core.events();
		size_t bytes = 0;
		for (size_t i = from; i < all.size(); i++) {
			if (all[i].str("ev") == "result" &&
			    all[i].num("id") == (int64_t)id)
				return bytes;
			const std::string msg = all[i].str("msg");
			if (all[i].str("ev") == "log" && msg.rfind(line, 0) == 0)
				bytes = std::stoul(msg.substr(line.size()));
		}
		return 0;
	}

	/* With a year taken in and the service taking no change, n
	 * contacts imported: while they come in, a command and an OPTIONS
	 * every 10 to 20 ms are each answered, many of them before the
	 * import is; the import's work is spread over many turns of the
	 * loop, its file is written off the core thread and it is answered
	 * once that landed, and all of its contacts wait for the service
	 * once it is answered. */
	void import_while_probed(size_t n)
	{
		svc::seed_year(service, time(nullptr));
		service.routes().script("POST", "/v1/contacts/changes",
					{500, "{}"});
		port_ = free_udp_port();
		start_core("", port_);
		const Json line = core.command("account.add",
			"\"account\":{\"id\":\"direct\",\"uri\":"
			"\"sip:alice@127.0.0.1\",\"register\":false}");
		ASSERT_TRUE(line.boolean("ok")) << line.text();
		size_t from = core.event_count();
		ASSERT_NO_FATAL_FAILURE(enrol_by_key());
		ASSERT_TRUE(logged("contacts: in step at", from, slow).valid());

		SipWire wire(false, port_);
		ASSERT_TRUE(wire.ok());
		ASSERT_NE(0, options(wire));
		const uint64_t id = 1000000;
		from = core.event_count();
		ASSERT_EQ(0, core.send(import_of(n, id)));
		size_t before = 0, probes = 0;
		Json done;
		/* A probe every 10 to 20 ms until the import is answered. */
		while (!(done = answered(id, from, ms(10 + probes % 11))).valid()) {
			ASSERT_LT(probes, 100000u);
			probes++;
			EXPECT_TRUE(core.command("prov.status", "", slow)
					    .boolean("ok"));
			EXPECT_NE(0, options(wire));
			before += !answered(id, from, ms(0)).valid();
		}
		ASSERT_TRUE(done.boolean("ok")) << done.text();
		EXPECT_EQ((int64_t)n, done.obj("data").num("imported"));
		EXPECT_GE(before, 3u);
		const Json turns = logged("contacts: " + std::to_string(n) +
					  " imported over ", from);
		ASSERT_TRUE(turns.valid());
		const std::string msg = turns.str("msg");
		EXPECT_GT(std::stoul(msg.substr(msg.find(" over ") + 6)), 1u);
		EXPECT_EQ(file_text("contacts.json").size(),
			  written_before_answer(id, from));
		const Json list = Json::whole(core.command("contacts.list", "",
							   slow).text());
		EXPECT_EQ((int64_t)n, list.obj("data").num("pending"));
		EXPECT_EQ(5000 + n, list.obj("data").obj("contacts").count());
	}

	int port_ = 0;
};

TEST_F(ContactsImport, CommandsAndCallsAreAnsweredThroughTenThousand)
{
	import_while_probed(10000);
}

TEST_F(ContactsImport, CommandsAndCallsAreAnsweredThroughTwentyThousand)
{
	import_while_probed(20000);
}

/* A save and a delete sent while an import's file is written wait for
 * it: each is answered after the import, and the list they all leave is
 * what a restart reads. */
TEST_F(ContactsImport, EditsWhileAnImportIsWrittenWaitForIt)
{
	start_core();
	const Json held = core.command("contacts.save", "\"contact\":{"
		"\"name\":\"Held\",\"number\":\"514 555 0100\"}");
	ASSERT_TRUE(held.boolean("ok")) << held.text();
	const size_t from = core.event_count();
	ASSERT_EQ(0, core.send(import_of(5000, 700)));
	ASSERT_TRUE(logged("contacts: 5000 imported, their file being written",
			   from, slow).valid());
	ASSERT_EQ(0, core.send("{\"id\":701,\"cmd\":\"contacts.save\","
			       "\"contact\":{\"name\":\"After\",\"number\":"
			       "\"514 555 0199\"}}"));
	ASSERT_EQ(0, core.send("{\"id\":702,\"cmd\":\"contacts.delete\","
			       "\"contact_id\":\"" + held.obj("data").str("id") +
			       "\"}"));
	const Json imported = answered(700, from, slow);
	ASSERT_TRUE(imported.boolean("ok")) << imported.text();
	EXPECT_EQ(5000, imported.obj("data").num("imported"));
	for (uint64_t id : {701, 702})
		EXPECT_TRUE(answered(id, from, slow).boolean("ok")) << id;
	EXPECT_EQ((std::vector<uint64_t>{700, 701, 702}), answers_since(from));
	EXPECT_EQ("5001 After", listed_with({"After", "Held"}));
	core.stop();
	start_core();
	EXPECT_EQ("5001 After", listed_with({"After", "Held"}));
}

/* An import that the contacts' file could not hold is refused as it is
 * read, before any of its contacts is added or the rest of it read; the
 * file and the list stay as they were, and the next import, once what
 * the refused one read is let go, is taken. */
TEST_F(ContactsImport, OneTheFileCouldNotHoldIsRefusedBeforeItIsAdded)
{
	start_core();
	size_t from = core.event_count();
	Json r = core.command("contacts.import", "\"contacts\":" + imported_contacts(5000, "held"), slow);
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(wait("contacts.changed", from, slow).valid());
	const std::string file_before = file_text("contacts.json");
	from = core.event_count();
	const size_t n = 60000;
	ASSERT_EQ(0, core.send(import_of(n, 720)));
	r = answered(720, from, slow);
	EXPECT_FALSE(r.boolean("ok"));
	EXPECT_EQ("too_large", r.str("error"));
	const Json refused = logged("contacts: an import refused after ", from, ms(0));
	ASSERT_TRUE(refused.valid());
	const std::string msg = refused.str("msg");
	EXPECT_LT(std::stoul(msg.substr(msg.find(" after ") + 7)), n);
	EXPECT_EQ(0u, count_since("contacts.changed", from));
	EXPECT_EQ(file_before, file_text("contacts.json"));
	r = core.command("contacts.import", "\"contacts\":" + imported_contacts(10, "after"), slow);
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(10, r.obj("data").num("imported"));
	const auto listed = [this] {
		return Json::whole(core.command("contacts.list", "", slow).text())
			.obj("data").obj("contacts").count();
	};
	EXPECT_EQ(5010u, listed());
	core.stop();
	start_core();
	EXPECT_EQ(5010u, listed());
}

/* A save and a delete sent while an import's contacts are still read
 * (normalised, a slice at a time) are answered at once, before the
 * import; the import takes none of them back, and the list they all
 * leave is what a restart reads. */
TEST_F(ContactsImport, EditsWhileAnImportIsReadAreAnsweredFirst)
{
	start_core();
	const Json gone = core.command("contacts.save", "\"contact\":{"
		"\"name\":\"Gone\",\"number\":\"514 555 0101\"}");
	ASSERT_TRUE(gone.boolean("ok")) << gone.text();
	const size_t from = core.event_count();
	ASSERT_EQ(0, core.send(import_of(20000, 710)));
	ASSERT_EQ(0, core.send("{\"id\":711,\"cmd\":\"contacts.save\","
			       "\"contact\":{\"name\":\"During\",\"number\":"
			       "\"514 555 0199\"}}"));
	ASSERT_EQ(0, core.send("{\"id\":712,\"cmd\":\"contacts.delete\","
			       "\"contact_id\":\"" + gone.obj("data").str("id") +
			       "\"}"));
	const Json imported = answered(710, from, slow);
	ASSERT_TRUE(imported.boolean("ok")) << imported.text();
	EXPECT_EQ(20000, imported.obj("data").num("imported"));
	EXPECT_EQ((std::vector<uint64_t>{711, 712, 710}), answers_since(from));
	EXPECT_EQ("20001 During", listed_with({"During", "Gone"}));
	core.stop();
	start_core();
	EXPECT_EQ("20001 During", listed_with({"During", "Gone"}));
}

/* A post of the contacts' changes, then a fetch of the service's
 * contacts, held by the service unanswered: an import sent meanwhile is
 * added, written and answered while the request still waits (before the
 * request layer gives it up), and once the service answers, the import's
 * contacts and the edit before it all go up and stay. */
TEST_F(ContactsImport, AnImportIsAnsweredWhileTheServiceHoldsTheSync)
{
	service.provisioning().set_member("contacts_seq", "1");
	start_core();
	size_t from = core.event_count();
	ASSERT_NO_FATAL_FAILURE(enrol_by_key());
	ASSERT_TRUE(logged("contacts: in step at", from, slow).valid());
	struct held {
		const char *method, *path;
		std::string cmd, args;
		size_t imported;
	};
	const held cases[] = {
		{"POST", "/v1/contacts/changes", "contacts.save",
		 "\"contact\":{\"name\":\"Saved\",\"number\":\"514 555 0100\"}", 10000},
		{"GET", "/v1/contacts", "contacts.sync", "", 2000},
	};
	uint64_t id = 800;
	size_t listed = 1;
	for (const held &h : cases) {
		SCOPED_TRACE(h.method);
		service.routes().hold(h.method, h.path);
		ASSERT_TRUE(core.command(h.cmd, h.args, slow).boolean("ok"));
		ASSERT_TRUE(service.routes().wait_held(1, slow));
		from = core.event_count();
		ASSERT_EQ(0, core.send(import_of(h.imported, ++id)));
		const Json done = answered(id, from, slow);
		ASSERT_TRUE(done.boolean("ok")) << done.text();
		EXPECT_EQ((int64_t)h.imported, done.obj("data").num("imported"));
		/* Answered while the request was in flight: none failed. */
		for (const char *failed : {"contacts: post failed", "contacts: fetch failed"})
			EXPECT_FALSE(logged(failed, from, ms(0)).valid()) << failed;
		listed += h.imported;
		from = core.event_count();
		service.routes().release();
		/* Every change the service now took. */
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "contacts.changed" && !e.num("pending");
		}, slow, from).valid());
	}
	const Json list = Json::whole(core.command("contacts.list", "", slow).text());
	EXPECT_EQ(listed, list.obj("data").obj("contacts").count());
	EXPECT_EQ(0, list.obj("data").num("pending"));
	core.stop();
	start_core();
	EXPECT_EQ(listed, Json::whole(core.command("contacts.list", "", slow).text())
				  .obj("data").obj("contacts").count());
}

/* An import whose contacts are all there already, or twice in the list,
 * adds each once; one of a hundred is answered as it comes. */
TEST_F(ContactsImport, AContactLikeOneHeldIsAddedOnce)
{
	start_core();
	std::string list;
	for (int i = 0; i < 100; i++)
		list += std::string(i ? "," : "") +
			"{\"name\":\"Person " + std::to_string(i % 50) +
			"\",\"number\":\"514 555 01" + std::to_string(10 + i % 50) +
			"\"}";
	const std::string args = "\"contacts\":[" + list + "]";
	Json r = core.command("contacts.import", args);
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(50, r.obj("data").num("imported"));
	/* Names differ from the held ones in case only. */
	std::string upper = args;
	for (char &c : upper)
		if (c == 'P')
			c = 'p';
	r = core.command("contacts.import", upper);
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ(0, r.obj("data").num("imported"));
	/* Another number is another contact. */
	r = core.command("contacts.import", "\"contacts\":[{\"name\":\"Person 1\","
			 "\"number\":\"514 555 0199\"},{\"name\":\"Person 1\"}]");
	EXPECT_EQ(2, r.obj("data").num("imported"));
	EXPECT_EQ("invalid", core.command("contacts.import",
					  "\"contacts\":{}").str("error"));
}

} // namespace
