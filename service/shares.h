// The service's shared links: a link per set of files, each file uploaded
// to a pre-signed upload link of this same server.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Shares {
public:
	void install(RouteTable &routes);

	/* The bytes uploaded for file index of link id ("" when none). */
	std::string uploaded(const std::string &id, size_t index) const;

private:
	struct Link {
		std::string id, mode;
		std::vector<std::string> names, types, data;
	};
	Response create(const Request &r);
	Response upload(const Request &r);
	Response list() const;
	Response remove(const Request &r);

	mutable std::mutex lock_;
	std::map<std::string, Link> links_;
	unsigned next_ = 1;
};

} // namespace svc
