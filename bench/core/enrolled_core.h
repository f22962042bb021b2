// A core beside the local service, enrolled with its activation key
// "BENCH": the start the benchmarks of the service's clients share.
#pragma once

#include "core_harness.h"
#include "service.h"

#include <string>

/* Starts service (its routes and the key "BENCH" already given) and a
 * core whose data folder is under dir, and enrols the core; null when
 * both are under way, else why not. */
inline const char *start_enrolled(CoreHarness &core, svc::Service &service,
				  const std::string &dir)
{
	if (!service.start(dir))
		return "no service";
	if (core.start("{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
		       "\"127.0.0.1:0\",\"transports\":\"udp\",\"audio\":"
		       "{\"driver\":\"aufile\"},\"data_dir\":\"" + dir +
		       "/core\",\"ca_file\":\"" + service.ca_file() + "\"}"))
		return "core did not start";
	core.command("prov.start", "\"url\":\"" + service.url() + "\"");
	core.command("prov.enroll", "\"token\":\"BENCH\"");
	return nullptr;
}
