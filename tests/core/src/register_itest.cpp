// Registration of lines against a real registrar (sipp on 127.0.0.1):
// the REGISTER on the wire, digest challenges, Min-Expires, refreshes,
// failures, un-REGISTER on removal and two proxies at once.
#include "line_fixture.h"
#include "sipp.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cctype>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;

// A CSeq value is a number and a method, such as "2 REGISTER"; strtoul stops at the space and
// gives 2. A value with no leading number gives 0.
uint32_t cseq_of(const SippMsg &m)
{
	return (uint32_t)std::strtoul(m.header("CSeq").c_str(), nullptr, 10);
}

// Waits up to 15 s for n REGISTERs. The list can be longer than n: the tests that pass 0 take what
// has arrived by then and expect 2. A timeout can leave it shorter, so callers check the size
// before they index it.
std::vector<SippMsg> registers(const Sipp &peer, size_t n)
{
	return peer.wait_messages(sipp_got_register, n, ms(15000));
}

/* b follows a in the same REGISTER call: its Call-ID and the next CSeq. */
::testing::AssertionResult next_in_call(const SippMsg &a, const SippMsg &b)
{
	const bool same = a.header("Call-ID") == b.header("Call-ID");
	const bool next = cseq_of(a) + 1 == cseq_of(b);
	// Returned as an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints both
	// Call-IDs and both CSeqs.
	if (same && next)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure()
		<< "Call-ID " << a.header("Call-ID") << " then "
		<< b.header("Call-ID") << ", CSeq " << cseq_of(a) << " then "
		<< cseq_of(b);
}

/* "<urn:uuid:" 8-4-4-4-12 lowercase hexadecimal digits ">" */
bool is_instance(const std::string &v)
{
	const std::string head = "\"<urn:uuid:", tail = ">\"";
	// The length is checked first: 11 characters of head, 36 of UUID and 2 of tail make 49. With
	// that settled, neither the subtraction for the tail nor the indexing below can leave the
	// string.
	if (v.size() != head.size() + 36 + tail.size() ||
	    v.compare(0, head.size(), head) ||
	    v.compare(v.size() - tail.size(), tail.size(), tail))
		return false;
	for (size_t i = 0; i < 36; i++) {
		const char c = v[head.size() + i];
		// Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23: 32 digits and 4
		// dashes make the 36.
		const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
		// At a dash position only "-" passes, elsewhere only a lowercase hexadecimal digit.
		// isupper needs no cast, as it runs only once isxdigit has accepted the character.
		if (dash ? c != '-' : !isxdigit((unsigned char)c) || isupper(c))
			return false;
	}
	return true;
}

/* The Contact of a line's REGISTER: the line at a local port, the
 * expiry asked for and the instance, nothing else. */
bool contact_ok(const std::string &c, const std::string &expires)
{
	const std::string head = "<sip:alice@127.0.0.1:";
	const std::string mid = ">;expires=" + expires + ";+sip.instance=";
	if (c.compare(0, head.size(), head))
		return false;
	// The port is not known beforehand, so its digits are skipped and whatever follows them is
	// compared.
	size_t at = head.size();
	while (at < c.size() && isdigit((unsigned char)c[at]))
		++at;
	// At least one port digit is required. substr is reached only after mid has matched, so its
	// start lies within the string; is_instance checks the exact length, which rejects any
	// parameter after the instance.
	return at > head.size() && !c.compare(at, mid.size(), mid) &&
	       is_instance(c.substr(at + mid.size()));
}

// googletest makes a new fixture object and runs SetUp for each test, so the tests can all name
// their line "l1".
class RegisterIntegration : public LineFixture {
protected:
	void SetUp() override { start_core(); }

	/* A line at the registrar with more members (none when empty). */
	static std::string line(const std::string &id, const Sipp &registrar,
				const std::string &members)
	{
		// members is pasted in as it stands, so it must already be JSON members without a comma at
		// either end, as secret below is.
		return "{\"id\":\"" + id + "\",\"uri\":\"" +
		       uri(registrar.port()) + "\"" +
		       (members.empty() ? "" : "," + members) + "}";
	}

	/* Line "l1" with the password "secret", registered. */
	void register_line(const Sipp &registrar)
	{
		// A failed ASSERT returns only from this helper. Callers wrap it in
		// ASSERT_NO_FATAL_FAILURE so that their own test stops as well.
		ASSERT_TRUE(add(line("l1", registrar, secret)).boolean("ok"));
		ASSERT_TRUE(wait_state("registered").valid())
			<< registrar.output();
	}

	/* A line command ("account.remove", ...) for the line of that id. */
	Json on_line(const char *cmd, const std::string &id = "l1")
	{
		return core.command(cmd, "\"account\":\"" + id + "\"");
	}

	// A whole JSON member, not the bare password, so it can be passed to line() alone or joined to
	// others with a comma.
	const std::string secret = "\"password\":\"secret\"";
};

TEST_F(RegisterIntegration, ChallengeIsAnsweredInTheSameCallWithTheNextCSeq)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "60"});
	Json r = add(line("l1", registrar,
			  secret + ",\"display_name\":\"Alice\""));
	ASSERT_TRUE(r.boolean("ok")) << r.text();

	Json reg = wait_state("registered");
	ASSERT_TRUE(reg.valid()) << registrar.output();
	EXPECT_EQ("l1", reg.str("account"));
	EXPECT_EQ("200 OK", reg.str("reason"));
	EXPECT_EQ("Alice", reg.str("display_name"));
	// This state precedes the "registered" awaited above, so the wait has to find an event that
	// has already come in.
	EXPECT_TRUE(wait_state("registering").valid());

	const auto regs = registers(registrar, 2);
	ASSERT_EQ(2u, regs.size());
	EXPECT_TRUE(next_in_call(regs[0], regs[1]));
	// The first REGISTER goes out without credentials; only the challenge brings the realm and
	// nonce that the second one answers.
	EXPECT_EQ("", regs[0].header("Authorization"));
	EXPECT_EQ("MD5", digest_param(regs[1].header("Authorization"),
				      "algorithm"));

	for (const SippMsg &m : regs) {
		EXPECT_EQ("REGISTER sip:127.0.0.1:" +
			  std::to_string(registrar.port()) + " SIP/2.0",
			  m.first_line());
		// The line names no expiry and both REGISTERs ask for 600; the 60 given to the scenario
		// must not show up here.
		EXPECT_TRUE(contact_ok(m.header("Contact"), "600"))
			<< m.header("Contact");
		EXPECT_EQ("Sulvan Ilo/0.1.92", m.header("User-Agent"));
		// Cut at the first ";" to drop the From tag, which is not a fixed value.
		EXPECT_EQ("\"Alice\" <" + uri(registrar.port()) + ">",
			  m.header("From").substr(0, m.header("From").find(';')));
		EXPECT_EQ("INVITE,ACK,BYE,CANCEL,OPTIONS,NOTIFY,INFO,MESSAGE,"
			  "UPDATE,REFER", m.header("Allow"));
		// The line has no proxy, so no Route is expected; the failover tests below check the
		// opposite.
		EXPECT_EQ("", m.header("Route"));
	}

	Json list = core.command("account.list");
	Json line = list.obj("data").obj("accounts").obj("0");
	EXPECT_TRUE(line.boolean("registered")) << list.text();
	EXPECT_EQ(uri(registrar.port()), line.str("aor"));
}

TEST_F(RegisterIntegration, RefreshComesAtNinetyPercentOfTheGrantedTime)
{
	// The same 4 s as in the scenario's "expires" key below; change both together.
	const double granted = 4;
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "4"});
	ASSERT_TRUE(add(line("l1", registrar, secret)).boolean("ok"));

	/* The challenged pair, then two refreshes. */
	const auto regs = registers(registrar, 4);
	ASSERT_EQ(4u, regs.size()) << registrar.output();
	std::vector<double> ok_at;
	// Messages that sipp sent, not received, so these are the times at which the registrar granted
	// each registration.
	for (const SippMsg &m : registrar.messages())
		if (!m.received && m.is_response(200))
			ok_at.push_back(m.t);
	// The fourth REGISTER can be seen before its own 200 is sent, so only the two grants that the
	// loop uses are required.
	ASSERT_GE(ok_at.size(), 2u);
	for (size_t i = 0; i < 2; i++) {
		// regs[0] and regs[1] are the challenged pair, so regs[2] is measured from the first 200
		// and regs[3] from the second.
		const double gap = regs[i + 2].t - ok_at[i];
		// Ninety percent of 4 s is 3.6 s; the check accepts 3.4 s up to, but not including, 4 s,
		// when the registration would run out.
		EXPECT_GE(gap, 0.85 * granted);
		EXPECT_LT(gap, granted);
		EXPECT_EQ(regs[0].header("Call-ID"),
			  regs[i + 2].header("Call-ID"));
		// A refresh uses up one CSeq only, so no REGISTER comes between two refreshes.
		EXPECT_EQ(cseq_of(regs[i + 1]) + 1, cseq_of(regs[i + 2]));
	}
}

TEST_F(RegisterIntegration, MinExpiresIsAskedForAtOnce)
{
	Sipp registrar("registrar_423.xml", free_udp_port(),
		       {"-key", "min_expires", "1800"});
	ASSERT_TRUE(add(line("l1", registrar, "\"expires\":600")).boolean("ok"));

	ASSERT_TRUE(wait_state("registered").valid()) << registrar.output();
	const auto regs = registers(registrar, 2);
	ASSERT_EQ(2u, regs.size());
	// The semicolons on both sides keep the search from matching a longer number, such as 6000.
	EXPECT_NE(std::string::npos,
		  regs[0].header("Contact").find(";expires=600;"));
	EXPECT_NE(std::string::npos,
		  regs[1].header("Contact").find(";expires=1800;"));
	EXPECT_TRUE(next_in_call(regs[0], regs[1]));
}

TEST_F(RegisterIntegration, RemovalUnregisters)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	ASSERT_NO_FATAL_FAILURE(register_line(registrar));

	Json r = on_line("account.remove");
	EXPECT_TRUE(r.boolean("ok")) << r.text();

	// The challenged pair comes first, so the un-REGISTER is the third message, continuing the
	// call with an expiry of 0.
	const auto regs = registers(registrar, 3);
	ASSERT_EQ(3u, regs.size());
	EXPECT_TRUE(contact_ok(regs[2].header("Contact"), "0"))
		<< regs[2].header("Contact");
	EXPECT_TRUE(next_in_call(regs[1], regs[2]));
	// A second removal finds no such line, which shows that the id is already gone.
	EXPECT_EQ("no_account", on_line("account.remove").str("error"));
}

/* The expiry a registrar grants cannot make the refresh timer overflow
 * or fire at once: a grant beyond 32 bits registers and waits, a grant of
 * nothing fails and waits for the failure delay. A flood would send
 * many REGISTERs within the second the test looks. */
TEST_F(RegisterIntegration, GrantedExpiryNeitherOverflowsNorFloods)
{
	// 4294967295 is 2^32 - 1, the largest value 32 bits can hold; the first case is more than 23
	// times that.
	const struct {
		const char *expires;
		const char *state;
		const char *reason;
	} cases[] = {
		{"99999999999", "registered", "200 OK"},
		{"4294967295", "registered", "200 OK"},
		{"0", "failed", "Protocol error"},
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.expires);
		const std::string id = "l" + std::to_string(++n);
		// Taken before the line is added, so the wait below passes over states reported up to now
		// by the earlier cases.
		const size_t from = core.event_count();
		Sipp registrar("registrar.xml", free_udp_port(),
			       {"-key", "expires", c.expires});
		ASSERT_TRUE(add(line(id, registrar, secret)).boolean("ok"));
		// Takes either outcome, so a wrong one shows at once as a mismatch instead of as a 15 s
		// timeout.
		Json st = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "account.state" &&
			       ev.str("state") != "registering";
		}, ms(15000), from);
		ASSERT_TRUE(st.valid()) << registrar.output();
		EXPECT_EQ(c.state, st.str("state"));
		EXPECT_EQ(c.reason, st.str("reason"));

		std::this_thread::sleep_for(ms(1000));
		// The two are the REGISTER and its repeat with credentials. Asking for 0 reads the
		// messages without waiting for more.
		EXPECT_EQ(2u, registers(registrar, 0).size());
		ASSERT_TRUE(on_line("account.remove", id).boolean("ok"));
	}
	EXPECT_TRUE(logged("reg: sip:alice@127.0.0.1:"));
}

/* "account.register" refreshes in place; "account.unregister" says so
 * and sends the un-REGISTER. */
TEST_F(RegisterIntegration, RegisterAndUnregisterCommands)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	ASSERT_NO_FATAL_FAILURE(register_line(registrar));

	// Taken after the first registration; otherwise the wait below would be met by the
	// "registered" that the line has already reported.
	const size_t from = core.event_count();
	EXPECT_TRUE(on_line("account.register").boolean("ok"));
	ASSERT_TRUE(wait_state("registered", from).valid());
	auto regs = registers(registrar, 3);
	ASSERT_EQ(3u, regs.size());
	EXPECT_TRUE(next_in_call(regs[1], regs[2]));
	EXPECT_FALSE(core.events_named("account.state").empty());

	const size_t before = core.event_count();
	EXPECT_TRUE(on_line("account.unregister").boolean("ok"));
	EXPECT_TRUE(wait_state("unregistering", before).valid());
	regs = registers(registrar, 4);
	ASSERT_EQ(4u, regs.size());
	EXPECT_TRUE(contact_ok(regs[3].header("Contact"), "0"))
		<< regs[3].header("Contact");

	/* Once the un-REGISTER is answered the line is not registered, and
	 * no "registered" follows "unregistering". */
	Json list;
	// Polls for about 5 s, 100 rounds of 50 ms, because the command can return before the
	// registrar has answered.
	for (int i = 0; i < 100; i++) {
		list = core.command("account.list");
		if (!list.obj("data").obj("accounts").obj("0").boolean(
			    "registered"))
			break;
		std::this_thread::sleep_for(ms(50));
	}
	// The loop also ends when its rounds run out, so the result is checked again here.
	EXPECT_FALSE(list.obj("data").obj("accounts").obj("0").boolean(
		"registered")) << list.text();
	// A wait of 0 ms looks only at the events already in since the command. It comes after the
	// polling, when the answer has had its chance to cause a wrong state.
	EXPECT_FALSE(wait_state("registered", before, ms(0)).valid());
}

/* After "net.changed" the transports are made again (on new ports) and
 * the line registers anew: the same REGISTER Call-ID goes on with the
 * next CSeq, and the replaced client sends no un-REGISTER. (sipp answers
 * a call at the address where it began, so the answer to the new
 * REGISTER does not come back here.) */
TEST_F(RegisterIntegration, NetworkChangeRegistersAgainInTheSameCall)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	ASSERT_NO_FATAL_FAILURE(register_line(registrar));

	const size_t from = core.event_count();
	Json r = core.command("net.changed");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_TRUE(wait_state("registering", from).valid());

	const auto regs = registers(registrar, 3);
	// At least three rather than exactly three: a REGISTER left without an answer is sent again
	// over UDP.
	ASSERT_LE(3u, regs.size());
	EXPECT_TRUE(next_in_call(regs[1], regs[2]));
	EXPECT_TRUE(contact_ok(regs[2].header("Contact"), "600"))
		<< regs[2].header("Contact");
	// contact_ok leaves only the port and the instance's digits free, so different Contacts are
	// how the new transport shows.
	EXPECT_NE(regs[1].header("Contact"), regs[2].header("Contact"));
	for (const SippMsg &m : regs)
		EXPECT_FALSE(contact_ok(m.header("Contact"), "0"));
}

/* A registrar that keeps challenging: the second challenge ends the
 * attempt; the line fails instead of looping. */
TEST_F(RegisterIntegration, RefusedCredentialsDoNotLoop)
{
	Sipp registrar("registrar_reject.xml", free_udp_port());
	ASSERT_TRUE(add(line("l1", registrar, "\"password\":\"wrong\""))
			    .boolean("ok"));

	Json failed = wait_state("failed");
	ASSERT_TRUE(failed.valid()) << registrar.output();
	EXPECT_EQ("401 Unauthorized", failed.str("reason"));
	// The first attempt and the one answer to the challenge. The count after the pause below must
	// still be 2.
	EXPECT_EQ(2u, registers(registrar, 2).size());
	/* The next attempt waits at least 30 s. */
	std::this_thread::sleep_for(ms(1000));
	EXPECT_EQ(2u, registers(registrar, 0).size());
}

TEST_F(RegisterIntegration, RefusalIsReportedWithTheRegistrarsAnswer)
{
	Sipp registrar("registrar_refuse.xml", free_udp_port());
	ASSERT_TRUE(add(line("l1", registrar, "")).boolean("ok"));
	Json failed = wait_state("failed");
	ASSERT_TRUE(failed.valid()) << registrar.output();
	EXPECT_EQ("403 Forbidden", failed.str("reason"));
}

/* Precomputed hashes and SHA-256 challenges: the digest is the one
 * RFC 7616 gives for the password "secret". */
TEST_F(RegisterIntegration, DigestSecretsAndAlgorithms)
{
	// The hash covers user, realm and password, so it fits only this user and realm. It is also
	// bound to its algorithm: an MD5 hash cannot answer a SHA-256 challenge, which is the last
	// case.
	const std::string md5_ha1 =
		hex_digest(EVP_md5(), "alice:svilo.test:secret");
	const std::string sha_ha1 =
		hex_digest(EVP_sha256(), "alice:svilo.test:secret");
	const struct {
		const char *scenario;
		std::string secret;
		const char *state;
		// The hash to check the response with; null marks the case where the line fails and no
		// response is expected.
		const EVP_MD *md;
	} cases[] = {
		{"registrar.xml", "\"ha1\":\"" + md5_ha1 + "\"", "registered",
		 EVP_md5()},
		{"registrar_sha256.xml", "\"password\":\"secret\"",
		 "registered", EVP_sha256()},
		{"registrar_sha256.xml", "\"ha1\":\"" + sha_ha1 +
		 "\",\"ha1_algorithm\":\"SHA-256\"", "registered",
		 EVP_sha256()},
		{"registrar_sha256.xml", "\"ha1\":\"" + md5_ha1 + "\"",
		 "failed", nullptr},
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.scenario) + " " + c.secret);
		const std::string id = "l" + std::to_string(++n);
		const size_t from = core.event_count();
		Sipp registrar(c.scenario, free_udp_port(),
			       {"-key", "expires", "600"});
		ASSERT_TRUE(add(line(id, registrar, c.secret)).boolean("ok"));

		// Filtered by id, so late states of a line removed in an earlier round are not taken for
		// this one's.
		Json st = core.wait_for([&id](const Json &ev) {
			return ev.str("ev") == "account.state" &&
			       ev.str("account") == id &&
			       (ev.str("state") == "registered" ||
				ev.str("state") == "failed");
		}, ms(15000), from);
		ASSERT_TRUE(st.valid()) << registrar.output();
		EXPECT_EQ(c.state, st.str("state")) << st.text();
		if (c.md) {
			const auto regs = registers(registrar, 2);
			ASSERT_EQ(2u, regs.size());
			const std::string auth = regs[1].header("Authorization");
			// The response depends on the nonce and URI as well as the secret, so the helper gets
			// the whole header and no fixed string is compared.
			EXPECT_EQ(expected_response(c.md, auth, "REGISTER"),
				  digest_param(auth, "response")) << auth;
		}
		else {
			// The reason here is a local error text, not a SIP status as in the refusals above.
			EXPECT_EQ("Operation not supported", st.str("reason"));
			EXPECT_TRUE(logged("auth: realm \"svilo.test\": the "
					   "line's ha1 is a MD5 hash"));
		}
		ASSERT_TRUE(on_line("account.remove", id).boolean("ok"));
	}
}

// Has no SetUp of its own, because its test starts the core with both UDP and TCP.
class LineTransportIntegration : public LineFixture {};

/* A registered line tells the transport its registration uses, in its
 * state and in the list of lines; a line that is not registered tells
 * the one its address names, or none. */
TEST_F(LineTransportIntegration, RegisteredLineTellsItsTransport)
{
	start_core(0, "", "udp,tcp");
	for (const std::string transport : {"udp", "tcp"}) {
		SCOPED_TRACE(transport);
		// sipp's -t takes t1 for TCP and u1 for UDP, one socket each, so the registrar listens on
		// the transport the line is told to use.
		Sipp registrar("registrar.xml", free_udp_port(),
			       {"-t", transport == "tcp" ? "t1" : "u1", "-key",
				"expires", "600"});
		const size_t from = core.event_count();
		const std::string id = "l-" + transport;
		ASSERT_TRUE(add("{\"id\":\"" + id + "\",\"uri\":\"" +
				uri(registrar.port()) + "\",\"transport\":\"" +
				transport + "\",\"password\":\"secret\"}")
				    .boolean("ok"));
		const Json registered = wait_state("registered", from);
		ASSERT_TRUE(registered.valid()) << registrar.output();
		EXPECT_EQ(transport, registered.str("transport"));
		const Json lines = core.command("account.list").obj("data").obj("accounts");
		// Without this flag a line missing from the list would pass unnoticed, as the loop would
		// compare nothing.
		bool listed = false;
		for (size_t i = 0; i < lines.count(); i++) {
			const Json line = lines.obj(std::to_string(i).c_str());
			if (line.str("id") == id) {
				listed = true;
				EXPECT_EQ(transport, line.str("transport")) << line.text();
			}
		}
		EXPECT_TRUE(listed);

		ASSERT_TRUE(core.command("account.remove", "\"account\":\"" + id +
					 "\"").boolean("ok"));
	}
	/* Lines that never registered. */
	ASSERT_TRUE(add("{\"id\":\"quiet\",\"uri\":\"sip:bob@127.0.0.1\","
			"\"register\":false}").boolean("ok"));
	ASSERT_TRUE(add("{\"id\":\"named\",\"uri\":\"sip:carol@127.0.0.1\","
			"\"transport\":\"TLS\",\"register\":false}").boolean("ok"));
	const Json lines = core.command("account.list").obj("data").obj("accounts");
	// The two lines of the loop were removed, so "quiet" and "named" are at 0 and 1, in the order
	// they were added.
	ASSERT_EQ(2u, lines.count()) << lines.text();
	EXPECT_FALSE(Json(lines.obj("0")).has("transport")) << lines.text();
	// Given as "TLS", told as "tls".
	EXPECT_EQ("tls", Json(lines.obj("1")).str("transport")) << lines.text();
}

class FailoverIntegration : public LineFixture {
protected:
	void SetUp() override { start_core(); }

	std::string line(const Sipp &p1, const Sipp &p2)
	{
		// The address names only the domain; the two proxies, told apart by port, say where the
		// REGISTERs go.
		return "{\"id\":\"l1\",\"uri\":\"sip:alice@svilo.test\","
		       "\"password\":\"secret\",\"proxy\":\"sip:127.0.0.1:" +
		       std::to_string(p1.port()) + "\",\"proxy2\":\"sip:"
		       "127.0.0.1:" + std::to_string(p2.port()) + "\"}";
	}
};

TEST_F(FailoverIntegration, RegistersThroughBothProxiesEachWithItsRoute)
{
	Sipp primary("registrar.xml", free_udp_port(),
		     {"-key", "expires", "600"});
	Sipp backup("registrar.xml", free_udp_port(),
		    {"-key", "expires", "600"});
	ASSERT_TRUE(add(line(primary, backup)).boolean("ok"));

	// Waits for one event with both flags set, so it does not matter which proxy answers first.
	Json both = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "account.state" &&
		       ev.boolean("primary_registered") &&
		       ev.boolean("backup_registered");
	}, ms(15000));
	ASSERT_TRUE(both.valid()) << primary.output() << backup.output();
	EXPECT_EQ("registered", both.str("state"));

	for (const Sipp *p : {&primary, &backup}) {
		// Each proxy challenges for itself, so each sees its own pair of REGISTERs.
		const auto regs = registers(*p, 2);
		ASSERT_EQ(2u, regs.size());
		for (const SippMsg &m : regs) {
			EXPECT_EQ("<sip:127.0.0.1:" + std::to_string(p->port()) +
				  ";lr>", m.header("Route"));
			EXPECT_EQ("REGISTER sip:svilo.test SIP/2.0",
				  m.first_line());
		}
	}
	/* One REGISTER Call-ID for the line, through both proxies. */
	EXPECT_EQ(registers(primary, 1)[0].header("Call-ID"),
		  registers(backup, 1)[0].header("Call-ID"));

	Json list = core.command("account.list");
	Json l = list.obj("data").obj("accounts").obj("0");
	// With both registered, the line names the primary as its server.
	EXPECT_EQ("primary", l.str("server")) << list.text();
	EXPECT_TRUE(l.boolean("primary_registered"));
	EXPECT_TRUE(l.boolean("backup_registered"));
}

TEST_F(FailoverIntegration, BackupFailureIsToldApart)
{
	Sipp primary("registrar.xml", free_udp_port(),
		     {"-key", "expires", "600"});
	Sipp backup("registrar_refuse.xml", free_udp_port());
	ASSERT_TRUE(add(line(primary, backup)).boolean("ok"));

	ASSERT_TRUE(wait_state("registered").valid());
	// The backup's refusal is found by its "failed_server" member, since the line's state alone
	// stays "registered" and would not show it.
	Json ev = core.wait_for([](const Json &e) {
		return e.str("ev") == "account.state" &&
		       e.has("failed_server");
	}, ms(15000));
	ASSERT_TRUE(ev.valid()) << backup.output();
	EXPECT_EQ("registered", ev.str("state"));
	EXPECT_EQ("backup", ev.str("failed_server"));
	EXPECT_EQ("403 Forbidden", ev.str("failed_reason"));
	EXPECT_TRUE(ev.boolean("primary_registered"));
	EXPECT_FALSE(ev.boolean("backup_registered"));
	// The refusal is told in "failed_reason" only; a "reason" here would read as the line's own.
	EXPECT_FALSE(ev.has("reason"));
}

} // namespace
