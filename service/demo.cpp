// The demo data set.
#include "demo.h"

#include <string>

namespace svc {

const char demo_activation_key[] = "DEMO-KEY-0001";

void load_demo(Service &service, int sip_port, const std::string &stun_server)
{
	Provisioning &p = service.provisioning();
	p.set_auto_claim(true);
	p.add_activation_key(demo_activation_key);
	const std::string proxy = "sip:127.0.0.1:" + std::to_string(sip_port);
	p.set_accounts(
		"[{\"line_id\":\"demo-1\",\"username\":\"alice\","
		"\"domain\":\"127.0.0.1\",\"proxy\":\"" + proxy + "\","
		"\"transport\":\"udp\",\"password\":\"alice-secret\","
		"\"line\":1,\"display_name\":\"Alice Martin\","
		"\"caller_id\":\"+15145550101\"},"
		"{\"line_id\":\"demo-2\",\"username\":\"support\","
		"\"domain\":\"127.0.0.1\",\"proxy\":\"" + proxy + "\","
		"\"transport\":\"udp\",\"password\":\"support-secret\","
		"\"line\":2,\"display_name\":\"Support (Demo Inc.)\"}]");
	// The object stays open here so that the STUN member can be added; the closing brace comes
	// with set_settings().
	std::string settings = "{\"account.display_name\":{\"v\":\"\",\"edit\":true}";
	// The server goes into the JSON as it is, so it must hold no quote or backslash. When empty,
	// the setting is left out.
	if (!stun_server.empty())
		settings += ",\"diag.stun_server\":{\"v\":\"" + stun_server + "\",\"edit\":true}";
	p.set_settings(settings + "}");
	// The numbers 1 and 2 match the "line" of the accounts above, and the addresses their username
	// and domain: change them together.
	service.message_waiting().set_mailbox(1, "sip:alice@127.0.0.1");
	service.message_waiting().set_mailbox(2, "sip:support@127.0.0.1");
	p.set_directory(
		"{\"revision\":\"d1\",\"name\":\"Demo Inc.\",\"entries\":["
		"{\"name\":\"Alice Martin\",\"number\":\"+1 (514) 555-0101\","
		"\"extension\":\"101\"},"
		"{\"name\":\"Bob Tremblay\",\"number\":\"+1 (514) 555-0102\","
		"\"extension\":\"102\"},"
		"{\"name\":\"Support\",\"number\":\"200\"}]}");
}

} // namespace svc
