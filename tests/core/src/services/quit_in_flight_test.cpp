// The core quits while the service's replies are on their way: a
// configuration that changes the lines (or not), the agents, contacts,
// history, notices and the other clients' fetches. The line's registrar
// never answers the un-REGISTER, so the stop waits for its guard while the
// user agents are already gone, and the held replies are let go in that
// window: none of them may reach what the stop freed (AddressSanitizer and
// memcheck see it), whether the stop came by "core.quit" or by svilo_stop
// (the driver's input closing, the program's SIGTERM).
#include "service_fixture.h"
#include "sipp.h"
#include "svilo.h"

#include <filesystem>
#include <thread>

namespace {

/* A line of the configuration at the registrar's port. */
std::string account_entry(const std::string &id, const std::string &user,
			  int port)
{
	return "{\"line_id\":\"" + id + "\",\"username\":\"" + user +
	       "\",\"domain\":\"127.0.0.1:" + std::to_string(port) + "\"}";
}

bool unregister_seen(const SippMsg &m)
{
	return sipp_got_register(m) &&
	       m.header("Contact").find("expires=0") != std::string::npos;
}

/* The requests held until the user agents are gone: every data client's
 * first fetch, which the activation starts (the configuration's member
 * that tells the client to fetch, if it needs one), and the
 * configuration asked for again by "prov.sync". */
const struct {
	const char *path, *member;
} first_fetches[] = {
	{"/v1/contacts", "contacts_seq"},
	{"/v1/calls", "calls_seq"},
	{"/v1/notices", "notices_seq"},
	{"/v1/chat", "chat_seq"},
	{"/v1/spam/numbers", nullptr},
	{"/v1/places", nullptr},
};

class QuitInFlight : public ServiceFixture {
protected:
	enum class Quit { command, stop };

	/* A fresh core enrolled with one line registered at a registrar
	 * that grants it and then falls silent; the data clients' first
	 * fetches held on their way back, and a configuration of accounts
	 * (the line as it is when empty) with other agents held too. */
	void start_with_replies_held(Sipp &registrar,
				     const std::string &accounts)
	{
		const std::string l1 = account_entry("l1", "alice", registrar.port());
		std::filesystem::remove_all(data_dir());
		service.provisioning().set_accounts("[" + l1 + "]");
		service.agents().set({{"a1", "201", "Available"}});
		for (const auto &f : first_fetches) {
			if (f.member)
				service.provisioning().set_member(f.member, "1");
			service.routes().hold("GET", f.path);
		}
		start_core();
		enrol_by_key();
		ASSERT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "account.state" &&
			       e.str("state") == "registered";
		}, ms(60000)).valid()) << registrar.output();

		/* A held reply is made when its request comes. */
		service.provisioning().set_accounts(
			accounts.empty() ? "[" + l1 + "]" : accounts);
		service.agents().set({{"a2", "202", "Logged Out"}});
		service.routes().hold("GET", "/v1/config");
		ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
		ASSERT_TRUE(service.routes().wait("GET", "/v1/config", 2,
						  ms(60000)));
		ASSERT_TRUE(service.routes().wait_held(
			std::size(first_fetches) + 1, ms(60000)));
	}

	/* Quits the core, lets the held replies go once the user agents are
	 * gone (their un-REGISTER reached the registrar), and waits until
	 * the core has ended. */
	void quit_and_release(Quit how, Sipp &registrar)
	{
		auto release = [&] {
			const bool unregistering = !registrar.wait_messages(
				unregister_seen, 1, ms(60000)).empty();
			service.routes().release();
			return unregistering;
		};
		bool unregistering = false;
		if (how == Quit::command) {
			ASSERT_TRUE(core.command("core.quit").boolean("ok"));
			unregistering = release();
			core.stop();
		}
		else {
			std::thread releaser([&] { unregistering = release(); });
			core.stop();
			releaser.join();
		}
		EXPECT_TRUE(unregistering) << registrar.output();
		EXPECT_EQ(ENODEV, svilo_command(R"({"id":1,"cmd":"account.list"})"));
	}
};

TEST_F(QuitInFlight, RepliesThatArriveDuringTheStopReachNothingItFreed)
{
	struct Case {
		const char *what;
		std::string accounts;      /* of the held configuration */
		Quit how;
	} const cases[] = {
		{"another line", "[" + account_entry("l2", "alice", 9) + "]",
		 Quit::command},
		{"another user name", "[" + account_entry("l1", "bob", 9) + "]",
		 Quit::stop},
		{"no line at all", "[]", Quit::command},
		{"no line at all", "[]", Quit::stop},
		{"the same line", "", Quit::stop},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Sipp registrar("registrar_silent.xml", free_udp_port());
		start_with_replies_held(registrar, c.accounts);
		if (HasFatalFailure())
			return;
		quit_and_release(c.how, registrar);
		service.routes().clear_holds();
	}
}

} // namespace
