// The notices API of the local service: the list with its sequence
// number, the users' read marks, answers and log replies. A closed
// notice takes no answer. Thread-safe.
#pragma once

#include "routes.h"

#include <mutex>
#include <set>
#include <string>

namespace svc {

class Notices {
public:
	void install(RouteTable &routes);
	/* The "notices" array (JSON text) and its sequence number. */
	void set_list(const std::string &json_array, uint64_t seq);
	void close(const std::string &id);

private:
	Response list(const Request &r);
	Response post(const Request &r);
	Response logs(const Request &r);

	mutable std::mutex lock_;
	std::string list_ = "[]";
	uint64_t seq_ = 0;
	std::set<std::string> closed_;
};

} // namespace svc
