// The demo data set of the standalone service: an enterprise with two
// lines on a SIP server at 127.0.0.1:5060 (or another port), a company
// directory, an activation key, and pairing codes that are claimed at
// once. The demo's SIP server (scripts/demo-services.sh) answers the
// directory's numbers: Support (200) answers, Bob Tremblay (102) is busy,
// Alice Martin (101) is the line "alice". With a STUN server ("host:port"),
// the demo's settings point the network test at it.
#pragma once

#include "service.h"

#include <string>

namespace svc {

extern const char demo_activation_key[];

void load_demo(Service &service, int sip_port = 5060,
	       const std::string &stun_server = std::string());

} // namespace svc
