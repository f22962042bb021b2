// The spam API of the local service.
#include "spam.h"

#include "json_text.h"

namespace svc {

void Spam::install(RouteTable &routes)
{
	routes.on("GET", "/v1/spam/numbers",
		  [this](const Request &r) { return list(r); });
	routes.on("POST", "/v1/spam",
		  [this](const Request &r) { return report(r); });
	// Accepts any clip and keeps nothing of it; the reference in the path isn't checked.
	routes.on("PUT", "/v1/spam/*/clip", [](const Request &) {
		return RouteTable::json(201, "{}");
	});
}

void Spam::set_list(const std::string &json_array, const std::string &revision)
{
	// Both change under one lock, so list() can't pair new numbers with the old revision. The
	// array goes into the reply as it is and has to be valid JSON.
	std::lock_guard<std::mutex> g(lock_);
	numbers_ = json_array;
	revision_ = revision;
}

Response Spam::list(const Request &)
{
	std::lock_guard<std::mutex> g(lock_);
	return RouteTable::json(200, "{\"numbers\":" + numbers_ +
				",\"revision\":" + jstr(revision_) + "}");
}

Response Spam::report(const Request &r)
{
	// Checked before the counter, so a refused report uses up no reference.
	if (jget(r.body, "number").empty())
		return RouteTable::error(400, "invalid");
	std::lock_guard<std::mutex> g(lock_);
	return RouteTable::json(201, "{\"ref\":\"spam-" +
				std::to_string(next_ref_++) + "\"}");
}

} // namespace svc
