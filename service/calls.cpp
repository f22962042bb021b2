// The call-log API of the local service.
#include "calls.h"

#include "json_text.h"

#include <algorithm>

namespace svc {

// Keeps the call log in memory, newest first by time, and serves it in pages. Each added entry
// gets the next sequence number, so a client can ask by "since" for what was added later and by
// "before" for older times.
void Calls::install(RouteTable &routes)
{
	routes.on("GET", "/v1/calls",
		  [this](const Request &r) { return list(r); });
	routes.on("DELETE", "/v1/calls/*",
		  [this](const Request &r) { return remove(r); });
	routes.on("POST", "/v1/calls/clear", [](const Request &) {
		return RouteTable::json(200, "{}");
	});
	routes.on("PUT", "/v1/calls/clips", [](const Request &) {
		return RouteTable::json(200, "{}");
	});
	routes.on("DELETE", "/v1/calls/clips/*", [](const Request &) {
		return RouteTable::json(200, "{}");
	});
}

void Calls::add(const std::string &json_object, int64_t at)
{
	std::lock_guard<std::mutex> g(lock_);
	/* newest first; after the entries of the same time */
	const auto place = std::upper_bound(entries_.begin(), entries_.end(), at,
		[](int64_t t, const Entry &e) { return t > e.at; });
	// With times 30, 20, 20, 10 a new 20 goes to index 3. Numbers start at 1, so since=0 leaves
	// nothing out.
	entries_.insert(place, {jget(json_object, "id"), json_object, at, ++seq_});
}

size_t Calls::count() const
{
	std::lock_guard<std::mutex> g(lock_);
	return entries_.size();
}

Response Calls::list(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	// The leading "0" lets a missing parameter read as 0, and "015" is still decimal 15.
	const uint64_t since = std::stoull("0" + r.param("since"));
	const int64_t before = std::stoll("0" + r.param("before"));
	const size_t limit = std::stoul("0" + r.param("limit"));
	std::string out;
	size_t n = 0;
	bool more = false;
	for (const Entry &e : entries_) {
		if (e.seq <= since || (before && e.at >= before))
			continue;
		// Checked only once a further entry matches, so "more" is true for limit 2 with three
		// matches but false with two. Limit 0 means no limit.
		if (limit && n == limit) {
			more = true;
			break;
		}
		out += std::string(n++ ? "," : "") + e.json;
	}
	return RouteTable::json(200, "{\"entries\":[" + out + "],\"more\":" +
				(more ? "true" : "false") + ",\"seq\":" +
				std::to_string(seq_) +
				",\"device\":\"local\"}");
}

Response Calls::remove(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	const std::string id = r.path.substr(r.path.rfind('/') + 1);
	const size_t n = entries_.size();
	entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
				      [&](const Entry &e) { return e.id == id; }),
		       entries_.end());
	// An unchanged size means that no entry had the id.
	return n == entries_.size() ? RouteTable::error(404, "not_found")
				    : RouteTable::json(200, "{}");
}

} // namespace svc
