// The HTTP layer's trust anchors: read once per CA file for all the
// clients that hold them, and told to each holder that waited.
#include "../../../../ua/src/re_loop.h"
#include "service.h"
#include "services/net/anchors.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

namespace {

void count_ready(void *arg)
{
	++*(int *)arg;
}

TEST(NetAnchors, HoldersOfOneFileShareOneReading)
{
	ReLoop loop;
	ASSERT_TRUE(loop.ok());
	TempDir dir;
	const std::string ca = dir.file("ca.pem");
	ASSERT_TRUE(svc::Cert::authority("test CA").write(ca));

	/* The readings end on the loop, which has not run yet. */
	int told[4] = {};
	struct net_anchors *h[4] = {};
	ASSERT_EQ(0, net_anchors_hold(&h[0], ca.c_str(), count_ready, &told[0]));
	ASSERT_EQ(0, net_anchors_hold(&h[1], ca.c_str(), count_ready, &told[1]));
	ASSERT_EQ(0, net_anchors_hold(&h[2], nullptr, count_ready, &told[2]));
	ASSERT_EQ(0, net_anchors_hold(&h[3], ca.c_str(), count_ready, &told[3]));
	EXPECT_FALSE(net_anchors_ready(h[0]));
	EXPECT_EQ(nullptr, net_anchors_store(h[0]));
	h[3] = (struct net_anchors *)mem_deref(h[3]);

	ASSERT_TRUE(loop.run_until([&] {
		return told[0] && told[1] && told[2];
	}, 60000));
	EXPECT_EQ(1, told[0]);
	EXPECT_EQ(1, told[1]);
	EXPECT_EQ(1, told[2]);
	EXPECT_EQ(0, told[3]);
	ASSERT_NE(nullptr, net_anchors_store(h[0]));
	EXPECT_EQ(net_anchors_store(h[0]), net_anchors_store(h[1]));
	EXPECT_NE(net_anchors_store(h[0]), net_anchors_store(h[2]));

	/* A later holder finds them read and is not called back. */
	ASSERT_EQ(0, net_anchors_hold(&h[3], ca.c_str(), count_ready, &told[3]));
	EXPECT_TRUE(net_anchors_ready(h[3]));
	EXPECT_EQ(net_anchors_store(h[0]), net_anchors_store(h[3]));
	for (struct net_anchors *one : h)
		mem_deref(one);
}

TEST(NetAnchors, AFileWithoutCertificatesGivesNone)
{
	ReLoop loop;
	ASSERT_TRUE(loop.ok());
	TempDir dir;
	const std::string junk = dir.file("junk.pem");
	ASSERT_TRUE(write_text_file(junk, "not a certificate"));
	int told = 0;
	struct net_anchors *h = nullptr;
	ASSERT_EQ(0, net_anchors_hold(&h, junk.c_str(), count_ready, &told));
	ASSERT_TRUE(loop.run_until([&] { return told > 0; }, 60000));
	EXPECT_TRUE(net_anchors_ready(h));
	EXPECT_EQ(nullptr, net_anchors_store(h));
	mem_deref(h);
}

} // namespace
