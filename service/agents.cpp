// The call-centre agents of the local service.
#include "agents.h"

#include "json_text.h"
#include "provisioning.h"

namespace svc {

namespace {

// Holds the agents in memory and passes them to Provisioning as the JSON member "agents". Both
// set(), which replaces the list, and set_status(), which changes one agent, call publish() with
// lock_ held, so the published text follows the changes in order. install() has to come first
// because publish() uses prov_.
const char *const status_words[] = {
	"Available", "Available (On Demand)", "On Break", "Logged Out",
};

bool is_status_word(const std::string &s)
{
	for (const char *w : status_words)
		if (s == w)
			return true;
	return false;
}

/* The id in "/v1/agent/<id>/status". */
std::string agent_id(const std::string &path)
{
	const std::string head = "/v1/agent/";
	// In "/v1/agent/42/status" the id starts at 10 and the slash is found at 12, giving "42".
	// Without a second slash the id is empty.
	const size_t end = path.find('/', head.size());
	return end == std::string::npos ? ""
		: path.substr(head.size(), end - head.size());
}

} // namespace

void Agents::install(RouteTable &routes, Provisioning *prov)
{
	prov_ = prov;
	routes.on("POST", "/v1/agent/*/status",
		  [this](const Request &r) { return set_status(r); });
}

void Agents::set(const std::vector<Agent> &agents)
{
	std::lock_guard<std::mutex> g(lock_);
	agents_ = agents;
	publish();
}

std::vector<Agent> Agents::list() const
{
	std::lock_guard<std::mutex> g(lock_);
	return agents_;
}

Response Agents::set_status(const Request &r)
{
	if (r.header("Authorization").rfind("Bearer ", 0) != 0)
		return RouteTable::error(401, "unauthorized");
	const std::string status = jget(r.body, "status");
	if (!is_status_word(status))
		return RouteTable::error(400, "invalid");
	std::lock_guard<std::mutex> g(lock_);
	const std::string id = agent_id(r.path);
	for (Agent &a : agents_) {
		if (a.id != id)
			continue;
		a.status = status;
		publish();
		return RouteTable::json(202, "{}");
	}
	return RouteTable::error(404, "not_found");
}

void Agents::publish()
{
	std::string arr = "[";
	for (const Agent &a : agents_) {
		// More than the opening bracket means that an agent is already there.
		if (arr.size() > 1)
			arr += ",";
		arr += "{\"id\":" + jstr(a.id) + ",\"extension\":" +
		       jstr(a.extension) + ",\"status\":" + jstr(a.status) +
		       "}";
	}
	// An empty list is passed as an empty string, not as "[]".
	prov_->set_member("agents", agents_.empty() ? "" : arr + "]");
}

} // namespace svc
