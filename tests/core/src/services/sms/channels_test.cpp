// The SMS client with many mailboxes: live channels past 1,024
// descriptors, their bound, the mailboxes past it told as such, and
// channels whose sockets the core's loop cannot watch.
#include "../fd_ballast.h"
#include "services/net/http.h"
#include "sms_fixture.h"

#include <set>

namespace {

class SmsChannels : public SmsFixture {
protected:
	/* n mailboxes that may send, "+1555200NNNN", in that order. */
	static std::string mailboxes(int n)
	{
		std::string out = "[";
		for (int i = 0; i < n; i++)
			out += std::string(i ? "," : "") + "{\"did\":\"" +
			       did(i) + "\",\"perms\":[\"send\"]}";
		return out + "]";
	}
	static std::string did(int i)
	{
		return "+1555" + std::to_string(2000000 + i);
	}
	/* Waits for an "sms.state" listing n mailboxes, open of them
	 * connected. */
	Json state_with(size_t n, size_t open)
	{
		return core.wait_for([&](const Json &e) {
			if (e.str("ev") != "sms.state")
				return false;
			const Json boxes = e.obj("mailboxes");
			size_t k = 0;
			for (size_t i = 0; i < boxes.count(); i++)
				k += boxes.obj(std::to_string(i).c_str())
					     .boolean("connected");
			return boxes.count() == n && k == open;
		}, ms(180000));
	}
	/* With the soft file limit at limit when the core starts, every
	 * descriptor below held taken and the cap of live channels lowered
	 * to cap, boxes mailboxes get channels for the first `channels` of
	 * them only, each opened once; the others are listed, not connected
	 * for having too many mailboxes, and cannot take a text. */
	void expect_bounded(rlim_t limit, int held, int boxes, size_t channels,
			    int cap)
	{
		FileLimit fl(limit);
		ASSERT_TRUE(fl.ok());
		Ballast ballast(held);
		ASSERT_TRUE(ballast.ok());
		service.sms().set_mailboxes(mailboxes(boxes));
		start_signed_in(true, "\"sms_channels_max\":" +
				std::to_string(cap));
		EXPECT_TRUE(logged("core: watching up to " +
				   std::to_string(limit) + " descriptors", 0)
				    .valid());
		const Json st = state_with((size_t)boxes, channels);
		ASSERT_TRUE(st.valid());
		const Json list = st.obj("mailboxes");
		for (size_t i = 0; i < list.count(); i++) {
			const Json mailbox = list.obj(std::to_string(i).c_str());
			ASSERT_EQ(i < channels, mailbox.boolean("connected")) << i;
			EXPECT_EQ(i < channels ? "" : "too_many_mailboxes",
				  mailbox.str("error")) << i;
		}
		EXPECT_TRUE(logged("sms: " + std::to_string(boxes) +
				   " mailboxes, live channels for the first " +
				   std::to_string(channels) + ": none for " +
				   did((int)channels).substr(1) + " and the " +
				   std::to_string(boxes - channels - 1) +
				   " after it", 0).valid());
		EXPECT_TRUE(service.sms().wait_open(channels, ms(10000)));
		/* tickets for the first mailboxes only (a channel that timed
		 * out on a busy machine asks again) */
		std::set<std::string> asked;
		for (const svc::Request &r : service.routes().requests(
			     "POST", "/api/v1/sms/mailboxes/*/ws-ticket"))
			asked.insert(svc::path_segment(r.path, 4));
		EXPECT_EQ(channels, asked.size());
		for (size_t i = 0; i < channels; i++)
			EXPECT_EQ(1u, asked.count("%2B" + did((int)i).substr(1)))
				<< i;

		const Json beyond = send("\"to\":\"5550103000\",\"body\":\"x\","
					 "\"from\":\"" + did(boxes - 1) + "\"");
		EXPECT_EQ("not_connected", beyond.str("error"));
		const std::string photo = file("p.png", 10);
		EXPECT_EQ("not_connected", send("\"to\":\"5550103000\",\"files\":"
			"[{\"path\":\"" + photo + "\"}],\"from\":\"" +
			did(boxes - 1) + "\"").str("error"));
		const Json within = send("\"to\":\"5550103000\",\"body\":\"x\","
					 "\"from\":\"" + did(0) + "\"");
		EXPECT_TRUE(within.boolean("ok")) << within.text();
		EXPECT_TRUE(service.sms().wait_received(did(0), 1, ms(10000)));
		for (const Json &e : core.events())
			EXPECT_EQ(std::string::npos,
				  e.str("msg").find("cannot watch"))
				<< e.str("msg");
		core.stop();
		EXPECT_TRUE(service.sms().wait_open(0, ms(10000)));
	}
};

} // namespace

/* The process may open 20,000 descriptors and already holds 1,100, so
 * that the core's sockets are numbered past libre's first 1024: the
 * core's loop watches them all, and with the cap lowered to 8 the first 8
 * of 12 mailboxes get a live channel. */
TEST_F(SmsChannels, MailboxesPastTheCapWithDescriptorsPast1024)
{
	expect_bounded(20000, 1100, 12, 8, 8);
}

/* The cap is 256 live channels, or a quarter of the descriptors the core
 * may watch when that is less; the start option only lowers it. */
TEST_F(SmsChannels, TheCapIs256OrAQuarterOfALowDescriptorLimit)
{
	const struct {
		rlim_t limit;
		const char *options;
		uint32_t bound;
	} cases[] = {
		{20000, "", 256},
		{800, "", 200},
		{20000, "\"sms_channels_max\":1000", 256},
		{800, "\"sms_channels_max\":9", 9},
	};
	for (const auto &c : cases) {
		FileLimit fl(c.limit);
		ASSERT_TRUE(fl.ok());
		const size_t from = core.event_count();
		start_signed_in(true, c.options);
		EXPECT_TRUE(logged("sms: 1 mailboxes, live channels for up to " +
				   std::to_string(c.bound), from).valid())
			<< c.limit << c.options;
		core.stop();
	}
}

/* The core started with a limit of 256 descriptors, which the process
 * raised later. With every descriptor below 300 taken, more pictures go at
 * once than the HTTP layer keeps idle connections: the tickets of some
 * need sockets numbered past 256, which fails those requests with an error
 * in the log (no crash). A picture whose ticket failed is told failed at
 * once, never posted again; the others go once descriptors are free. */
TEST_F(SmsChannels, ARequestItsLoopCannotWatchFailsAndIsTriedAgain)
{
	FileLimit fl(256);
	ASSERT_TRUE(fl.ok());
	start_signed_in();
	ASSERT_TRUE(logged("core: watching up to 256 descriptors", 0).valid());
	ASSERT_TRUE(fl.set(20000));
	ASSERT_TRUE(connected().valid());
	const std::string photo = file("p.png", 100);

	Ballast ballast(300);
	ASSERT_TRUE(ballast.ok());
	const size_t from = core.event_count();
	const int pictures = NET_IDLE_MAX + 1;
	for (int i = 0; i < pictures; i++)
		ASSERT_TRUE(send("\"to\":\"5550103000\",\"files\":[{\"path\":\"" +
				 photo + "\"}]").boolean("ok"));
	ASSERT_TRUE(logged("http: cannot watch socket", from).valid());
	const Json failed = logged("sms: mms ticket for 15550102000: Too many "
				   "open files 0", from);
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ("warn", failed.str("level"));

	ballast.release();
	const auto settled = [&] {
		return service.sms().mms().size() + count_since("sms.failed", from);
	};
	const auto end = std::chrono::steady_clock::now() + ms(30000);
	while (settled() < size_t(pictures) && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(ms(20));
	EXPECT_EQ(size_t(pictures), settled());
	EXPECT_LE(1u, count_since("sms.failed", from));
}
