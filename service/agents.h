// The call-centre agents of the local service: their list in every
// device's configuration ("agents") and the status change
// POST /v1/agent/<id>/status {"status"}, answered 202 and shown in the
// next configuration. Thread-safe.
#pragma once

#include "routes.h"

#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Provisioning;

struct Agent {
	std::string id, extension, status;
};

class Agents {
public:
	void install(RouteTable &routes, Provisioning *prov);

	/* Replaces the list (a new configuration revision). */
	void set(const std::vector<Agent> &agents);
	std::vector<Agent> list() const;

private:
	Response set_status(const Request &r);
	void publish();              /* with the lock held */

	mutable std::mutex lock_;
	Provisioning *prov_ = nullptr;
	std::vector<Agent> agents_;
};

} // namespace svc
