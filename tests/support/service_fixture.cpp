// The core with the local service beside it.
#include "service_fixture.h"

namespace {

/* The first request of a fresh core waits for its trust anchors, the
 * system's bundle of some hundred and forty certificates, which a thread
 * of the core reads: well under a second, but twenty seconds and more
 * under AddressSanitizer when it unwinds every allocation's stack in full
 * (fast_unwind_on_malloc=0, for leak reports with whole stacks). */
constexpr std::chrono::seconds first_reply_max(60);

} // namespace

void ServiceFixture::start_core(const std::string &extra, int sip_port)
{
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:" +
		std::to_string(sip_port) + "\",\"transports\":\"udp\","
		"\"log_level\":\"debug\",\"audio\":{\"driver\":\"aufile\"},"
		"\"data_dir\":\"" + data_dir() + "\","
		"\"ca_file\":\"" + service.ca_file() + "\","
		"\"iam_url\":\"" + service.url() + "\"" +
		(extra.empty() ? "" : "," + extra) + "}";
	ASSERT_EQ(0, core.start(opts));
}

Json ServiceFixture::prov_start(const std::string &url)
{
	return core.command("prov.start", "\"url\":\"" +
			    (url.empty() ? service.url() : url) +
			    "\",\"device\":{\"host\":\"test-host\"}");
}

void ServiceFixture::enrol_by_key()
{
	service.provisioning().add_activation_key("KEY-1");
	const size_t from = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	ASSERT_TRUE(wait("prov.pairing", from, first_reply_max).valid());
	ASSERT_TRUE(core.command("prov.enroll", "\"token\":\"KEY-1\"")
			    .boolean("ok"));
	ASSERT_TRUE(wait_with("prov.state", "state", "active", from).valid());
	ASSERT_TRUE(wait("prov.config", from).valid());
}

Json ServiceFixture::wait_with(const std::string &ev, const char *key,
			       const std::string &value, size_t from,
			       ms timeout)
{
	return core.wait_for([&](const Json &e) {
		return e.str("ev") == ev && e.str(key) == value;
	}, timeout, from);
}
