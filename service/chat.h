// The service's company chat, as the client pulls it: one change
// document that the test or the demo sets, an empty history, attachment
// slots with their uploads (served back to the chat's readers), and sends
// answered with the stored message, as the hosted service stores it.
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
	/* An attachment slot: what the client said of its file, and the
	 * bytes uploaded to it. */
	struct Upload {
		std::string name, type, size, bytes;
	};

	Response slot(const Request &r);
	Response upload(const Request &r);
	Response download(const Request &r) const;
	Response send(const Request &r);
	/* The stored form of the attachments a send names, by their ids. */
	std::string attachments(const Request &r) const;

	mutable std::mutex lock_;
	std::vector<Upload> uploads_;
	unsigned seq_ = 100;
	std::string doc_ = "{\"me\":\"ext:acme/100\",\"cursor\":1,"
			   "\"conversations\":[]}";
};

} // namespace svc
