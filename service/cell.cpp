// The cell and redirect-target API of the local service.
#include "cell.h"

#include "json_text.h"

namespace svc {

namespace {

// Stores the JSON text of each PUT as it came and gives it back on GET: one text per line in
// cells_, and a single one for the redirect targets. Bodies are checked before the lock is taken,
// as that touches no shared state.
const char cell_default[] =
	"{\"number\":\"\",\"ring\":\"off\",\"after_s\":0,\"move\":false}";

bool is_object(const std::string &body)
{
	// Looks at the outer characters without parsing, so a body with a newline after the closing
	// brace is refused.
	return !body.empty() && body.front() == '{' && body.back() == '}';
}

} // namespace

void Cell::install(RouteTable &routes)
{
	routes.on("GET", "/v1/cell", [this](const Request &r) {
		return cell_get(r);
	});
	routes.on("PUT", "/v1/cell", [this](const Request &r) {
		return cell_put(r);
	});
	routes.on("GET", "/v1/redirect-targets", [this](const Request &r) {
		return targets_get(r);
	});
	routes.on("PUT", "/v1/redirect-targets", [this](const Request &r) {
		return targets_put(r);
	});
}

Response Cell::cell_get(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	// Uses find, so reading an unknown line gives the default without creating an entry.
	auto it = cells_.find(form_get(r.query, "line"));
	return RouteTable::json(200, it == cells_.end() ? cell_default
							: it->second);
}

Response Cell::cell_put(const Request &r)
{
	if (!is_object(r.body))
		return RouteTable::error(400, "invalid");
	std::lock_guard<std::mutex> g(lock_);
	// Creates the line's entry or replaces its whole text; nothing is merged.
	cells_[form_get(r.query, "line")] = r.body;
	return RouteTable::json(200, r.body);
}

Response Cell::targets_get(const Request &)
{
	std::lock_guard<std::mutex> g(lock_);
	return RouteTable::json(200, targets_);
}

Response Cell::targets_put(const Request &r)
{
	if (!is_object(r.body))
		return RouteTable::error(400, "invalid");
	std::lock_guard<std::mutex> g(lock_);
	targets_ = r.body;
	return RouteTable::json(200, r.body);
}

} // namespace svc
