// The service's company chat, as the client pulls it: one change
// document that the test or the demo sets, and an empty history.
#pragma once

#include "routes.h"

#include <mutex>
#include <string>

namespace svc {

class Chat {
public:
	void install(RouteTable &routes);
	/* The reply of every pull ("GET /v1/chat"). */
	void set_document(const std::string &json);

private:
	mutable std::mutex lock_;
	std::string doc_ = "{\"me\":\"ext:100/acme\",\"cursor\":1,"
			   "\"conversations\":[]}";
};

} // namespace svc
