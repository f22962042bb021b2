// Provisioned lines end to end: the core paired and enrolled by the local
// service registers the lines of its configuration at a real registrar
// (sipp on 127.0.0.1), keeps them through unchanged configurations,
// retries failed registrations on schedule, follows the registrar's
// check-sync requests and drops the lines when the service revokes it.
#include "service_fixture.h"
#include "sipp.h"

#include <thread>

namespace {

/* A line of the configuration at the registrar's port. */
std::string line(const std::string &id, const std::string &user, int port,
		 const std::string &more = "")
{
	// The texts go into the JSON unescaped, so id and user must hold no quote or backslash. more
	// is raw JSON, one or more members without a leading comma: "\"expires\":60" is joined on with
	// its comma here. The credentials are alice's whatever the user, so "bob" authenticates as
	// alice too.
	return "{\"line_id\":\"" + id + "\",\"username\":\"" + user +
	       "\",\"domain\":\"127.0.0.1:" + std::to_string(port) +
	       "\",\"auth_userid\":\"alice\",\"password\":\"secret\"" +
	       (more.empty() ? "" : "," + more) + "}";
}

class ProvLinesIntegration : public ServiceFixture {
protected:
	/* The first "account.state" of that line and state from index from. */
	Json wait_line(const std::string &account, const std::string &state,
		       size_t from = 0)
	{
		// Index 0 also counts a state reached before the call; a test that needs a fresh one
		// passes the event count it took earlier.
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "account.state" &&
			       e.str("account") == account &&
			       e.str("state") == state;
		}, ms(20000), from);
	}

	size_t registers(const Sipp &peer) const
	{
		// Asking for no messages and no time gives the REGISTERs that have arrived by now, without
		// waiting for more.
		return peer.wait_messages(sipp_got_register, 0, ms(0)).size();
	}
};

TEST_F(ProvLinesIntegration, PairedByCodeTheLinesRegisterAndGoWithARevocation)
{
	// The registrar comes first because its port is written into the domain of both lines.
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	service.provisioning().set_accounts(
		"[" + line("l1", "alice", registrar.port()) + "," +
		line("l2", "bob", registrar.port()) + "]");
	start_core();
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json pairing = wait("prov.pairing");
	ASSERT_TRUE(pairing.valid());
	ASSERT_TRUE(service.provisioning().claim(pairing.str("code")));

	ASSERT_TRUE(wait_with("prov.state", "state", "active").valid());
	const Json cfg = wait("prov.config");
	EXPECT_EQ(2, cfg.num("accounts"));
	EXPECT_TRUE(wait_line("prov:l1", "registered").valid())
		<< registrar.output();
	EXPECT_TRUE(wait_line("prov:l2", "registered").valid())
		<< registrar.output();

	// The client learns of the revocation from the answer to its next request, so the sync below
	// makes one now and spares the test the poll interval.
	service.provisioning().revoke(service.provisioning().devices().at(0),
				      "device_revoked");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	EXPECT_EQ("device_revoked", wait("prov.revoked", from).str("reason"));
	// The lines have left the list by the time the event is seen, while their un-registration may
	// still be on the wire; hence the list is read once and the registrar is given 15 s.
	EXPECT_EQ(0u, core.command("account.list").obj("data")
		  .obj("accounts").count());
	/* Both lines un-registered at the registrar. */
	EXPECT_EQ(2u, registrar.wait_messages([](const SippMsg &m) {
		// In SIP a Contact with expires=0 takes the binding away, which tells these from the
		// REGISTERs that set the lines up.
		return m.received && m.is_request("REGISTER") &&
		       m.header("Contact").find("expires=0") != std::string::npos;
	}, 2, ms(15000)).size());
}

TEST_F(ProvLinesIntegration, AnUnchangedConfigurationSendsNoRegister)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	service.provisioning().set_accounts(
		"[" + line("l1", "alice", registrar.port()) + "]");
	start_core();
	enrol_by_key();
	ASSERT_TRUE(wait_line("prov:l1", "registered").valid());
	// Counted once the line is registered, so the first exchange is in the number; with bindings
	// of 600 s no refresh is due during the test.
	const size_t before = registers(registrar);

	/* A 304, then a new revision with the same line. */
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	service.provisioning().set_poll_interval(1200);
	from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	// A REGISTER that must not come cannot be waited for, so one sent late gets a second to show
	// up before the counts are compared.
	std::this_thread::sleep_for(ms(1000));
	EXPECT_EQ(before, registers(registrar));
	EXPECT_TRUE(core.events_named("account.retry").empty());
}

TEST_F(ProvLinesIntegration, FailedRegistrationsRetryOnSchedule)
{
	// The timer is shortened but the event still carries the full wait, so the whole schedule up
	// to 60 can be read without sitting through it.
	clock.shorten("account.retry");
	Sipp registrar("registrar_refuse.xml", free_udp_port());
	service.provisioning().set_accounts(
		"[" + line("l1", "alice", registrar.port()) + "]");
	start_core();
	enrol_by_key();
	std::vector<int64_t> waits;
	size_t from = 0;
	for (int i = 0; i < 6; i++) {
		const Json ev = core.wait_for([&](const Json &e) {
			return e.str("ev") == "account.retry";
		}, ms(20000), from);
		ASSERT_TRUE(ev.valid()) << i << registrar.output();
		waits.push_back(ev.num("in"));
		EXPECT_EQ("prov:l1", ev.str("account"));
		/* The next one after this one. */
		const auto all = core.events();
		// wait_for gives the event and not its index, so its text is looked up from the same
		// start. Found at index 12, the next search begins at 13; without this step each round
		// would return the first retry again.
		for (size_t k = from; k < all.size(); k++)
			if (all[k].text() == ev.text()) {
				from = k + 1;
				break;
			}
	}
	EXPECT_EQ((std::vector<int64_t>{2, 5, 10, 20, 30, 60}), waits);
}

TEST_F(ProvLinesIntegration, CheckSyncFromTheRegistrarWakesAndFromAStrangerIsRefused)
{
	// The core's port is chosen here because the stranger further down has to send to it directly.
	const int sip_port = free_udp_port();
	Sipp registrar("registrar_check_sync.xml", free_udp_port());
	service.provisioning().set_accounts(
		"[" + line("l1", "alice", registrar.port()) + "]");
	start_core("", sip_port);
	enrol_by_key();
	std::vector<std::string> actions;
	for (const char *want : {"fetch", "delayed", "coalesced"}) {
		const Json ev = wait_with("prov.check_sync", "action", want);
		EXPECT_TRUE(ev.valid()) << want << registrar.output();
		EXPECT_EQ("prov:l1", ev.str("account"));
	}

	const size_t from = core.event_count();
	// Same user as the line but sent from another port than the registrar's, so only the source
	// tells the two apart. "-m 1" ends sipp after one call, and exit code 0 means that the call
	// went as its scenario describes.
	Sipp stranger("check_sync.xml", free_udp_port(),
		      {"-s", "alice", "-m", "1"},
		      "127.0.0.1:" + std::to_string(sip_port));
	EXPECT_EQ(0, stranger.wait(ms(15000))) << stranger.output();
	// Searching from the index taken before the stranger started leaves out the registrar's three
	// events.
	EXPECT_FALSE(core.wait_for([](const Json &e) {
		return e.str("ev") == "prov.check_sync";
	}, ms(500), from).valid());
}

} // namespace
