// The places API of the local service: the index of number prefixes and
// one bucket per key, with demo data of Montréal and Paris. Thread-safe.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <string>

namespace svc {

class Places {
public:
	Places();
	void install(RouteTable &routes);
	/* The index document (JSON text) and the bucket of a key. */
	void set_index(const std::string &json);
	void set_bucket(const std::string &key, const std::string &json);

private:
	Response index(const Request &r);
	Response bucket(const Request &r);

	mutable std::mutex lock_;
	std::string index_;
	std::map<std::string, std::string> buckets_;
};

} // namespace svc
