// The tests' JSON objects: an event that the core's thread keeps is
// copied and dropped by the test's thread at the same time.
#include "core_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(HarnessJson, CopiesComeAndGoOnTwoThreadsAtOnce)
{
	const Json ev(std::string(R"({"ev":"x","count":1,"data":{"a":2}})"));
	ASSERT_TRUE(ev.valid());
	const auto churn = [&ev] {
		for (int i = 0; i < 100000; i++) {
			const Json copy = ev;
			const Json member = copy.obj("data");
			if (member.num("a") != 2)
				return false;
		}
		return true;
	};
	bool other_ok = false;
	std::thread other([&] { other_ok = churn(); });
	EXPECT_TRUE(churn());
	other.join();
	EXPECT_TRUE(other_ok);
	/* Only ev holds the tree: no reference was lost or left behind. */
	EXPECT_EQ(1u, mem_nrefs(ev.get()));
	EXPECT_EQ(1u, mem_nrefs(ev.obj("data").get()));
}

} // namespace
