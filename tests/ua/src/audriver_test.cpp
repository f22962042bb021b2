// The source and player registries and the drivers' device lists.
#include <gtest/gtest.h>

#include "auplay.h"
#include "ausrc.h"
#include "log_capture.h"
#include "mediadev.h"

#include <cerrno>
#include <string>

namespace {

/* Drivers that only record which of them was asked. */
std::string last_driver;

// Leaves *stp untouched, so a successful allocation hands back no state and the tests have nothing
// to free. The name comes from the driver object passed in, which shows which entry the registry
// picked.
int src_alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
	      const char *device, ausrc_read_h *rh, ausrc_error_h *errh,
	      void *arg)
{
	last_driver = as->name;
	return 0;
}

int play_alloc(void **stp, const struct auplay *ap, struct auplay_prm *prm,
	       const char *device, auplay_write_h *wh, void *arg)
{
	last_driver = ap->name;
	return 0;
}

class AudriverTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		last_driver.clear();
		// The order matters: "aufile" goes first into both lists, and the tests expect it whenever
		// no driver name is given.
		ASSERT_EQ(0, ausrc_register(&src_a_, &srcl_, "aufile", src_alloc));
		ASSERT_EQ(0, ausrc_register(&src_b_, &srcl_, "ausine", src_alloc));
		ASSERT_EQ(0, auplay_register(&play_a_, &playl_, "aufile",
					     play_alloc));
		ASSERT_EQ(0, auplay_register(&play_b_, &playl_, "coreaudio",
					     play_alloc));
	}
	void TearDown() override
	{
		// A test that releases a driver itself must null its member, or it would be released again
		// here; mem_deref accepts null.
		for (void *p : {(void *)src_a_, (void *)src_b_, (void *)play_a_,
				(void *)play_b_})
			mem_deref(p);
	}

	LogCapture log_;
	struct list srcl_ = LIST_INIT, playl_ = LIST_INIT;
	struct ausrc *src_a_ = nullptr, *src_b_ = nullptr;
	struct auplay *play_a_ = nullptr, *play_b_ = nullptr;
};

TEST_F(AudriverTest, AllocationGoesToTheNamedOrFirstDriver)
{
	// "AUSINE" finds "ausine" whatever the case, an empty or null name takes the first entry, and
	// an unknown name gives ENOENT without calling any driver.
	const struct {
		const char *name;
		int err;
		const char *driver;
	} cases[] = {
		{"AUSINE", 0, "ausine"},
		{"", 0, "aufile"},
		{nullptr, 0, "aufile"},
		{"alsa", ENOENT, ""},
	};
	for (const auto &c : cases) {
		// Without this, the name left by the previous case could satisfy the check, as "aufile" is
		// expected twice running.
		last_driver.clear();
		struct ausrc_prm sprm = {8000, 1, 20, SAMPFMT_S16LE, 0};
		void *st = nullptr;
		EXPECT_EQ(c.err, ausrc_alloc(&st, &srcl_, c.name, &sprm, "",
					     nullptr, nullptr, nullptr));
		EXPECT_EQ(c.driver, last_driver);
	}

	struct auplay_prm pprm = {8000, 1, 20, SAMPFMT_S16LE};
	void *st = nullptr;
	EXPECT_EQ(0, auplay_alloc(&st, &playl_, "", &pprm, "", nullptr, nullptr));
	EXPECT_EQ("aufile", last_driver);
	last_driver.clear();
	EXPECT_EQ(ENOENT, auplay_alloc(&st, &playl_, "alsa", &pprm, "",
				       nullptr, nullptr));
	EXPECT_EQ("", last_driver);

	// last_driver is still empty from the "alsa" case, so one check after both bad parameter sets
	// proves that neither reached play_alloc.
	pprm.srate = 0;
	EXPECT_EQ(EINVAL, auplay_alloc(&st, &playl_, "aufile", &pprm, "",
				       nullptr, nullptr));
	pprm = {8000, 0, 20, SAMPFMT_S16LE};
	EXPECT_EQ(EINVAL, auplay_alloc(&st, &playl_, "aufile", &pprm, "",
				       nullptr, nullptr));
	EXPECT_EQ("", last_driver);
	// pprm still has zero channels here, yet ENOENT is expected: the missing driver is reported
	// ahead of the bad parameters.
	EXPECT_EQ(ENOENT, auplay_alloc(&st, nullptr, "", &pprm, "",
				       nullptr, nullptr));
}

TEST_F(AudriverTest, RegisterLogsAndReleaseUnregisters)
{
	EXPECT_TRUE(log_.has("ausrc: aufile\n", LEVEL_INFO));
	EXPECT_TRUE(log_.has("auplay: coreaudio\n", LEVEL_INFO));
	EXPECT_EQ(src_b_, ausrc_find(&srcl_, "ausine"));
	EXPECT_EQ(play_b_, auplay_find(&playl_, "CoreAudio"));

	// Gives the driver a device entry, so that it is released with a non-empty device list.
	ASSERT_EQ(0, mediadev_add(&src_b_->dev_list, "default"));
	// mem_deref returns null, which keeps TearDown from releasing the driver twice. The list count
	// drops from 2 to 1.
	src_b_ = (struct ausrc *)mem_deref(src_b_);
	EXPECT_EQ(1u, list_count(&srcl_));
	EXPECT_EQ(nullptr, ausrc_find(&srcl_, "ausine"));

	EXPECT_EQ(EINVAL, ausrc_register(nullptr, &srcl_, "x", src_alloc));
	EXPECT_EQ(EINVAL, auplay_register(nullptr, &playl_, "x", play_alloc));
}

TEST(MediadevTest, NamesAreKeptOnceInAnyCase)
{
	struct list devs = LIST_INIT;

	EXPECT_EQ(0, mediadev_add(&devs, "Built-in Microphone"));
	EXPECT_EQ(0, mediadev_add(&devs, "BUILT-IN MICROPHONE"));
	EXPECT_EQ(0, mediadev_add(&devs, "USB Headset"));
	EXPECT_EQ(2u, list_count(&devs));
	// The first spelling stays; the upper-case duplicate returned 0 but added nothing, so three
	// calls leave two entries.
	EXPECT_STREQ("Built-in Microphone",
		     ((struct mediadev *)list_head(&devs)->data)->name);

	EXPECT_EQ(EINVAL, mediadev_add(&devs, ""));
	EXPECT_EQ(EINVAL, mediadev_add(&devs, nullptr));
	EXPECT_EQ(EINVAL, mediadev_add(nullptr, "x"));
	// The list head is on the stack, so its entries must be freed before it goes out of scope.
	list_flush(&devs);
}

} // namespace
