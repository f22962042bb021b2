// The demo data set of the standalone service: an enterprise with two
// lines on a SIP server at 127.0.0.1:5060, a company directory, an
// activation key, and pairing codes that are claimed at once.
#pragma once

#include "service.h"

namespace svc {

extern const char demo_activation_key[];

void load_demo(Service &service);

} // namespace svc
