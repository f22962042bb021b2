// The codec and filter registries.
#include <gtest/gtest.h>

#include "aucodec.h"
#include "aufilt.h"
#include "log_capture.h"

namespace {

// Each test starts with opus, PCMU and PCMA registered in that order; the lookups without a name
// depend on it, as the first match in the list wins.
class AucodecTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (struct aucodec *ac : {&opus_, &pcmu_, &pcma_})
			aucodec_register(&list_, ac);
	}
	void TearDown() override
	{
		// RegisterAppendsAndLogs has already taken pcmu_ out, so this also unregisters a codec
		// that is in no list.
		for (struct aucodec *ac : {&opus_, &pcmu_, &pcma_})
			aucodec_unregister(ac);
	}

	// Constructed before SetUp runs, so it catches the lines logged by the registrations there.
	LogCapture log_;
	struct list list_ = LIST_INIT;
	struct aucodec opus_ = {.name = "opus", .srate = 48000, .crate = 48000,
				.ch = 2, .pch = 2};
	struct aucodec pcmu_ = {.pt = "0", .name = "PCMU", .srate = 8000,
				.crate = 8000, .ch = 1, .pch = 1};
	struct aucodec pcma_ = {.pt = "8", .name = "PCMA", .srate = 8000,
				.crate = 8000, .ch = 1, .pch = 1};
};

TEST_F(AucodecTest, RegisterAppendsAndLogs)
{
	EXPECT_EQ(3u, list_count(&list_));
	EXPECT_TRUE(log_.has("aucodec: opus/48000/2\n", LEVEL_INFO));
	EXPECT_TRUE(log_.has("aucodec: PCMU/8000/1\n", LEVEL_INFO));

	aucodec_unregister(&pcmu_);
	EXPECT_EQ(2u, list_count(&list_));
	// A null list or a null codec changes nothing: the count stays at 2.
	aucodec_register(nullptr, &pcmu_);
	aucodec_register(&list_, nullptr);
	EXPECT_EQ(2u, list_count(&list_));
}

TEST_F(AucodecTest, FindMatchesNameRateAndChannels)
{
	// A null name, zero rate or zero channel count matches anything, and names ignore case;
	// opus/48000/1 finds nothing because opus_ has 2 channels.
	const struct {
		const char *name;
		uint32_t srate;
		uint8_t ch;
		const struct aucodec *want;
	} cases[] = {
		{"pcmu", 0, 0, &pcmu_},
		{"PCMA", 8000, 1, &pcma_},
		{nullptr, 8000, 1, &pcmu_},     /* first in list order */
		{nullptr, 0, 0, &opus_},
		{"opus", 48000, 1, nullptr},
		{"PCMU", 16000, 0, nullptr},
		{"G722", 0, 0, nullptr},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.want, aucodec_find(&list_, c.name, c.srate, c.ch))
			<< (c.name ? c.name : "(null)") << "/" << c.srate;
	EXPECT_EQ(nullptr, aucodec_find(nullptr, "PCMU", 0, 0));
}

TEST(AufiltTest, RegisterEnablesAndKeepsTheOrder)
{
	LogCapture log;
	struct list list = LIST_INIT;
	// enabled starts out false here, so the check below shows that registering sets it.
	struct aufilt a = {.name = "auconv"}, b = {.name = "auresamp"};

	aufilt_register(&list, &a);
	aufilt_register(&list, &b);
	EXPECT_TRUE(a.enabled);
	EXPECT_EQ(&a, list_head(&list)->data);
	EXPECT_EQ(&b, list_tail(&list)->data);
	EXPECT_TRUE(log.has("aufilt: auresamp\n", LEVEL_INFO));

	aufilt_unregister(&a);
	aufilt_unregister(&b);
	EXPECT_TRUE(list_isempty(&list));
}

} // namespace
