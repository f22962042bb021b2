// The cell and redirect-target API of the local service: the mobile
// forwarding of each line and the user's redirect targets, each replaced
// by a PUT and read back by a GET. Thread-safe.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <string>

namespace svc {

class Cell {
public:
	void install(RouteTable &routes);

private:
	Response cell_get(const Request &r);
	Response cell_put(const Request &r);
	Response targets_get(const Request &r);
	Response targets_put(const Request &r);

	mutable std::mutex lock_;
	std::map<std::string, std::string> cells_;   /* by line, "" for none */
	std::string targets_ = "{\"mine\":[],\"hidden\":[]}";
};

} // namespace svc
