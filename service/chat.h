// The service's company chat, as the client pulls it: one change
// document that the test or the demo sets, and an empty history.
#pragma once

#include "routes.h"

#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Chat {
public:
	void install(RouteTable &routes);
	/* The reply of every pull ("GET /v1/chat"). */
	void set_document(const std::string &json);
	/* The bytes uploaded to attachment n (1, 2 ...), "" when none. */
	std::string uploaded(unsigned n) const;

private:
	Response slot(const Request &r);
	Response upload(const Request &r);
	Response send(const Request &r);

	mutable std::mutex lock_;
	std::vector<std::string> uploads_;
	unsigned seq_ = 100;
	std::string doc_ = "{\"me\":\"ext:100/acme\",\"cursor\":1,"
			   "\"conversations\":[]}";
};

} // namespace svc
