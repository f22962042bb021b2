// The media-NAT registry and its three registered-only modules.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "mnat.h"
#include "module.h"
#include "svua.h"

#include <string>
#include <vector>

namespace {

// Runs each test with the STUN, TURN and ICE modules started, so that the shared svua_mnatl() list
// holds their three records, and closes them afterwards. The tests walk that list directly or
// search it with mnat_find.
class MnatTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const struct mod_export *me : modules_)
			ASSERT_EQ(0, me->init());
	}
	void TearDown() override
	{
		for (const struct mod_export *me : modules_)
			me->close();
	}

	LogCapture log_;
	// SetUp starts the modules in this order, which the registration test expects to find in the
	// list.
	const struct mod_export *modules_[3] = {&exports_stun, &exports_turn,
						&exports_ice};
};

TEST_F(MnatTest, ModulesRegisterInOrderAndCloseEmptiesTheList)
{
	std::vector<std::string> ids;
	struct le *le;
	LIST_FOREACH(svua_mnatl(), le)
		ids.emplace_back(((const struct mnat *)le->data)->id);
	EXPECT_EQ((std::vector<std::string>{"stun", "turn", "ice"}), ids);
	EXPECT_TRUE(log_.has("medianat: ice\n", LEVEL_INFO));

	const struct mnat *ice = mnat_find(svua_mnatl(), "ice");
	ASSERT_NE(nullptr, ice);
	EXPECT_STREQ("+sip.ice", ice->ftag);
	EXPECT_TRUE(ice->wait_connected);
	// Only the ICE record is expected to carry a feature tag and to wait for a connection.
	EXPECT_EQ(nullptr, mnat_find(svua_mnatl(), "stun")->ftag);
	EXPECT_FALSE(mnat_find(svua_mnatl(), "turn")->wait_connected);

	for (const struct mod_export *me : modules_)
		me->close();
	EXPECT_TRUE(list_isempty(svua_mnatl()));
	// TearDown closes all three modules again, so they are started once more to leave it the state
	// it expects.
	for (const struct mod_export *me : modules_)
		ASSERT_EQ(0, me->init());
}

TEST_F(MnatTest, FindIgnoresCase)
{
	const struct {
		const char *id;
		const char *want;
	} cases[] = {
		{"ICE", "ice"}, {"Stun", "stun"}, {"", nullptr},
		{nullptr, nullptr}, {"upnp", nullptr},
	};
	// Empty, null and unknown ids find nothing; a null id has to be accepted as input.
	for (const auto &c : cases) {
		const struct mnat *m = mnat_find(svua_mnatl(), c.id);
		if (c.want) {
			ASSERT_NE(nullptr, m);
			EXPECT_STREQ(c.want, m->id);
		}
		else {
			EXPECT_EQ(nullptr, m);
		}
	}
}

} // namespace
