// Phones on a real SIP server: a Kamailio with the users alice, bob and
// carol (password "secret"), and cores in processes of their own whose
// lines register there.
#pragma once

#include "core_process.h"
#include "kamailio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class KamailioLines : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, server.start()) << server.log();
	}

	void TearDown() override
	{
		phones.clear();
		server.stop();
	}

	/* A core with the line "l1" of user, registered at the server. */
	CoreProcess &phone(const std::string &user)
	{
		phones.push_back(std::make_unique<CoreProcess>());
		CoreProcess &p = *phones.back();
		EXPECT_EQ(0, p.start());
		Json r = p.command("account.add",
				   "\"account\":{\"id\":\"l1\",\"uri\":\"" +
				   Kamailio::aor(user) + "\",\"proxy\":\"" +
				   server.proxy() + "\",\"auth_user\":\"" + user +
				   "\",\"password\":\"secret\"}");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		EXPECT_TRUE(p.wait_for([](const Json &ev) {
			return ev.str("ev") == "account.state" &&
			       ev.str("state") == "registered";
		}).valid()) << server.log();
		return p;
	}

	Kamailio server{{{"alice", "secret"}, {"bob", "secret"},
			 {"carol", "secret"}}};
	std::vector<std::unique_ptr<CoreProcess>> phones;
};
