// The notices API of the local service.
#include "notices.h"

namespace svc {

namespace {

/* The notice id of "/v1/notices/<id>/<what>". */
std::string notice_id(const std::string &path)
{
	// The prefix has 12 characters: in "/v1/notices/n7/posts" the last slash is at 14, so two
	// characters, "n7", are taken. The path must have the part after the id, as the routes using
	// this do.
	const size_t start = std::string("/v1/notices/").size();
	return path.substr(start, path.rfind('/') - start);
}

} // namespace

void Notices::install(RouteTable &routes)
{
	routes.on("GET", "/v1/notices",
		  [this](const Request &r) { return list(r); });
	// Captures nothing: reading a notice is acknowledged but not recorded.
	routes.on("POST", "/v1/notices/*/read", [](const Request &) {
		return RouteTable::json(200, "{}");
	});
	routes.on("POST", "/v1/notices/*/posts",
		  [this](const Request &r) { return post(r); });
	routes.on("POST", "/v1/notices/*/logs",
		  [this](const Request &r) { return logs(r); });
}

void Notices::set_list(const std::string &json_array, uint64_t seq)
{
	std::lock_guard<std::mutex> g(lock_);
	// Put into the reply of list as it is, so it must be the text of a JSON array.
	list_ = json_array;
	seq_ = seq;
}

void Notices::close(const std::string &id)
{
	std::lock_guard<std::mutex> g(lock_);
	// Closing affects post alone; list still returns the notice if it is in the list. Closing
	// twice changes nothing.
	closed_.insert(id);
}

Response Notices::list(const Request &)
{
	std::lock_guard<std::mutex> g(lock_);
	return RouteTable::json(200, "{\"seq\":" + std::to_string(seq_) +
				",\"notices\":" + list_ + "}");
}

Response Notices::post(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	if (closed_.count(notice_id(r.path)))
		return RouteTable::error(409, "notice_closed");
	return RouteTable::json(201, "{}");
}

Response Notices::logs(const Request &r)
{
	// A plain text search, so it depends on this exact spelling, with no space after the colon.
	const bool declined = r.body.find("\"ref\":null") != std::string::npos;
	return RouteTable::json(200, declined ? "{\"logs\":\"declined\"}"
					      : "{\"logs\":\"received\"}");
}

} // namespace svc
