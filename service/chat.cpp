// The service's company chat over its API.
#include "chat.h"

namespace svc {

void Chat::install(RouteTable &routes)
{
	routes.on("GET", "/v1/chat", [this](const Request &) {
		std::lock_guard<std::mutex> lk(lock_);
		return RouteTable::json(200, doc_);
	});
	routes.on("GET", "/v1/chat/*/messages", [](const Request &) {
		return RouteTable::json(200, "{\"messages\":[]}");
	});
}

void Chat::set_document(const std::string &json)
{
	std::lock_guard<std::mutex> lk(lock_);
	doc_ = json;
}

} // namespace svc
