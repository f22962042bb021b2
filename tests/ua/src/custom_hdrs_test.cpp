// Custom header lists: order, printing, the handler walk and copies.
#include <gtest/gtest.h>

#include "custom_hdrs.h"

#include <string>
#include <vector>

namespace {

// The tests build header lists with custom_hdrs_add, render them through print() and compare the
// text, or walk them with a handler that notes the names it sees. Each test gets its own empty
// hdrs and copy, and TearDown flushes both, so a failed ASSERT halfway leaves no entries behind.
class CustomHdrsTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		list_flush(&hdrs);
		list_flush(&copy);
	}

	static std::string print(const struct list *l)
	{
		char *s = nullptr;
		EXPECT_EQ(0, re_sdprintf(&s, "%H", custom_hdrs_print, l));
		// s stays null if printing fails, and a std::string must not be built from a null pointer.
		std::string out = s ? s : "";
		mem_deref(s);
		return out;
	}

	struct list hdrs = LIST_INIT;
	struct list copy = LIST_INIT;
};

TEST_F(CustomHdrsTest, PrintInOrderOfAddition)
{
	EXPECT_EQ("", print(&hdrs));
	ASSERT_EQ(0, custom_hdrs_add(&hdrs, "X-FS-Support", "%s",
				     "update_display"));
	ASSERT_EQ(0, custom_hdrs_add(&hdrs, "X-Count", "%u", 42u));
	EXPECT_EQ("X-FS-Support: update_display\r\nX-Count: 42\r\n",
		  print(&hdrs));

	// The source is flushed before the copy is printed, so a copy that shared the source's entries
	// would fail here.
	ASSERT_EQ(0, custom_hdrs_copy(&copy, &hdrs));
	list_flush(&hdrs);
	EXPECT_EQ("X-FS-Support: update_display\r\nX-Count: 42\r\n",
		  print(&copy));
	EXPECT_EQ(EINVAL, custom_hdrs_add(&hdrs, nullptr, "%s", "x"));
}

TEST_F(CustomHdrsTest, ApplyStopsAtTheFirstNonZeroResult)
{
	std::vector<std::string> seen;
	auto h = [](const struct pl *name, const struct pl *val, void *arg) {
		auto *v = static_cast<std::vector<std::string> *>(arg);
		v->push_back(std::string(name->p, name->l));
		// EPERM comes back for the first name only; a walk that went on to "B" would leave two
		// names in seen.
		return v->size() == 1 ? EPERM : 0;
	};
	EXPECT_EQ(0, custom_hdrs_apply(&hdrs, h, &seen));
	EXPECT_TRUE(seen.empty());

	ASSERT_EQ(0, custom_hdrs_add(&hdrs, "A", "1"));
	ASSERT_EQ(0, custom_hdrs_add(&hdrs, "B", "2"));
	EXPECT_EQ(EPERM, custom_hdrs_apply(&hdrs, h, &seen));
	EXPECT_EQ(std::vector<std::string>{"A"}, seen);
}

} // namespace
