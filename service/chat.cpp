// The service's company chat over its API.
#include "chat.h"

#include "json_text.h"

#include <cstdlib>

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
	routes.on("POST", "/v1/chat/attachments",
		  [this](const Request &r) { return slot(r); });
	routes.on("PUT", "/chat-upload/*",
		  [this](const Request &r) { return upload(r); });
	routes.on("POST", "/v1/chat/messages",
		  [this](const Request &r) { return send(r); });
	routes.on("POST", "/v1/chat/*/read", [](const Request &) {
		return Response{204, "", "application/json"};
	});
}

std::string Chat::uploaded(unsigned n) const
{
	std::lock_guard<std::mutex> lk(lock_);
	return n >= 1 && n <= uploads_.size() ? uploads_[n - 1] : "";
}

Response Chat::slot(const Request &r)
{
	std::lock_guard<std::mutex> lk(lock_);
	uploads_.emplace_back();
	const std::string n = std::to_string(uploads_.size());
	return RouteTable::json(201, "{\"id\":\"a" + n + "\",\"upload_url\":" +
				jstr("https://" + r.header("Host") +
				     "/chat-upload/" + n) + "}");
}

Response Chat::upload(const Request &r)
{
	const unsigned long n = std::strtoul(path_segment(r.path, 1).c_str(),
					     nullptr, 10);
	std::lock_guard<std::mutex> lk(lock_);
	if (n < 1 || n > uploads_.size())
		return RouteTable::error(404, "not_found");
	uploads_[n - 1] = r.body;
	return Response{201, "", "application/json"};
}

Response Chat::send(const Request &r)
{
	std::string conv = jget(r.body, "conversation");
	std::lock_guard<std::mutex> lk(lock_);
	if (conv.empty())
		conv = "c-" + jget(r.body, "to");
	const std::string from = jget(r.body, "from");
	return RouteTable::json(200, "{\"id\":" + jstr(jget(r.body, "id")) +
		",\"seq\":" + std::to_string(++seq_) + ",\"conversation\":" +
		jstr(conv) + ",\"from\":" +
		jstr(from.empty() ? "ext:100/acme" : from) + ",\"body\":" +
		jstr(jget(r.body, "body")) + "}");
}

void Chat::set_document(const std::string &json)
{
	std::lock_guard<std::mutex> lk(lock_);
	doc_ = json;
}

} // namespace svc
