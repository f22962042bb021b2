// The call-log API of the local service: entries with sequence numbers,
// pages by time, and the users' deletions and clears. Thread-safe.
#pragma once

#include "routes.h"

#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Calls {
public:
	void install(RouteTable &routes);
	/* Adds an entry (JSON object text with "id" and "at"). */
	void add(const std::string &json_object, int64_t at);
	size_t count() const;

private:
	struct Entry {
		std::string id, json;
		int64_t at;
		uint64_t seq;
	};
	Response list(const Request &r);
	Response remove(const Request &r);

	mutable std::mutex lock_;
	std::vector<Entry> entries_;     /* newest first */
	uint64_t seq_ = 0;
};

} // namespace svc
