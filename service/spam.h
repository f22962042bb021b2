// The spam API of the local service: the confirmed list with its
// revision, and the users' reports. Thread-safe.
#pragma once

#include "routes.h"

#include <mutex>
#include <string>

namespace svc {

class Spam {
public:
	void install(RouteTable &routes);
	/* The "numbers" array (JSON text) and its revision. */
	void set_list(const std::string &json_array, const std::string &revision);

private:
	Response list(const Request &r);
	Response report(const Request &r);

	mutable std::mutex lock_;
	std::string numbers_ = "[]";
	std::string revision_;
	unsigned next_ref_ = 1;
};

} // namespace svc
