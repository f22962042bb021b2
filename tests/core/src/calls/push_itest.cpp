// Push registration against a registrar (sipp): the REGISTER of a push
// line carries the push parameters and the push interval, and taking the
// token away gives the line back its own proxy, interval and failover.
#include "../line_fixture.h"
#include "sipp.h"

#include "account.h"
#include "corefeatures.h"
#include "ua.h"

namespace {

class PushIntegration : public LineFixture {};

bool got_push_register(const SippMsg &m)
{
	return m.received && m.is_request("REGISTER") &&
	       m.header("Contact").find("pn-prid=tok") != std::string::npos;
}

TEST_F(PushIntegration, RegisterCarriesPushParametersUntilTheTokenGoes)
{
	start_core();
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	Sipp backup("registrar.xml", free_udp_port(),
		    {"-key", "expires", "600"});
	const std::string proxy = "sip:127.0.0.1:" +
				  std::to_string(registrar.port());
	const std::string proxy2 = "sip:127.0.0.1:" +
				   std::to_string(backup.port());
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			"\"proxy\":\"" + proxy + "\",\"proxy2\":\"" + proxy2 +
			"\",\"password\":\"secret\",\"expires\":300}")
			    .boolean("ok"));
	ASSERT_TRUE(wait_state("registered").valid()) << registrar.output();

	Json r = core.command("push.set",
			      "\"token\":\"tok\",\"provider\":\"apns\","
			      "\"param\":\"ab.cd\",\"expires\":600,"
			      "\"domains\":[\"127.0.0.1\"]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const auto regs = registrar.wait_messages(got_push_register, 1,
						  ms(15000));
	ASSERT_EQ(1u, regs.size()) << registrar.output();
	EXPECT_NE(std::string::npos,
		  regs[0].header("Contact").find(
			  ";pn-provider=apns;pn-prid=tok;pn-param=ab.cd;"
			  "pn-silent=1"))
		<< regs[0].text;
	EXPECT_NE(std::string::npos,
		  regs[0].header("Contact").find(">;expires=600;"))
		<< regs[0].text;

	r = core.command("push.get");
	EXPECT_EQ(1u, r.obj("data").obj("accounts").count()) << r.text();
	r = core.command("push.wake");
	EXPECT_EQ(1, r.obj("data").num("accounts")) << r.text();

	/* While push is on, failover is off for the line. */
	const struct account *acc = ua_account(account_ua("l1"));
	EXPECT_FALSE(acc->failover);
	EXPECT_EQ(600u, account_regint(acc));

	ASSERT_TRUE(core.command("push.set").boolean("ok"));
	EXPECT_TRUE(acc->failover);
	EXPECT_EQ(300u, account_regint(acc));
	EXPECT_EQ(proxy, account_outbound(acc, 0));
	EXPECT_EQ(nullptr, account_contact_params(acc));
	EXPECT_EQ(0u, core.command("push.get").obj("data").obj("accounts")
			      .count());
}

} // namespace
