// The service's company chat over its API.
#include "chat.h"

#include "json_text.h"

#include <cstdlib>
#include <ctime>

namespace svc {

namespace {

/* The slot number of an attachment id "a<n>" or of an upload path's last
 * segment; 0 when it names none. */
unsigned long slot_number(const std::string &text)
{
	// Reading starts at the first digit, so "a12" and "12" both give 12. Slots count from 1, so
	// the 0 for text without digits fails the callers' range check.
	const size_t digits = text.find_first_of("0123456789");
	return digits == std::string::npos ? 0
		: std::strtoul(text.c_str() + digits, nullptr, 10);
}

} // namespace

// The handlers capture this, so the Chat must outlive the route table. Handlers that touch its
// state take lock_ themselves.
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
	routes.on("GET", "/chat-upload/*",
		  [this](const Request &r) { return download(r); });
	routes.on("POST", "/v1/chat/messages",
		  [this](const Request &r) { return send(r); });
	routes.on("POST", "/v1/chat/*/read", [](const Request &) {
		return Response{204, "", "application/json"};
	});
}

std::string Chat::uploaded(unsigned n) const
{
	// The range test runs first, so n - 1 can't wrap for 0 and an empty list is not indexed.
	std::lock_guard<std::mutex> lk(lock_);
	return n >= 1 && n <= uploads_.size() ? uploads_[n - 1].bytes : "";
}

Response Chat::slot(const Request &r)
{
	std::lock_guard<std::mutex> lk(lock_);
	uploads_.push_back({jget(r.body, "name"), jget(r.body, "type"),
			    std::to_string(jnum(r.body, "size")),
			    ""});
	// The slot was just appended, so the list's size is its number: the first gets id "a1" and an
	// address ending in /chat-upload/1. Slots are never removed, which keeps these numbers valid.
	const std::string n = std::to_string(uploads_.size());
	return RouteTable::json(201, "{\"id\":\"a" + n + "\",\"upload_url\":" +
				jstr("https://" + r.header("Host") +
				     "/chat-upload/" + n) + "}");
}

Response Chat::upload(const Request &r)
{
	const unsigned long n = slot_number(path_segment(r.path, 1));
	std::lock_guard<std::mutex> lk(lock_);
	if (n < 1 || n > uploads_.size())
		return RouteTable::error(404, "not_found");
	// A repeated upload replaces the earlier bytes.
	uploads_[n - 1].bytes = r.body;
	return Response{201, "", "application/json"};
}

Response Chat::download(const Request &r) const
{
	const unsigned long n = slot_number(path_segment(r.path, 1));
	std::lock_guard<std::mutex> lk(lock_);
	// A slot still without bytes answers like one that doesn't exist.
	if (n < 1 || n > uploads_.size() || uploads_[n - 1].bytes.empty())
		return RouteTable::error(404, "not_found");
	return Response{200, uploads_[n - 1].bytes, uploads_[n - 1].type};
}

// Takes no lock: send() calls it with lock_ held, and one thread must not lock a std::mutex twice.
// Ids that name no slot are left out of the list.
std::string Chat::attachments(const Request &r) const
{
	std::string out;
	for (const std::string &id : jarray_strings(r.body, "attachments")) {
		const unsigned long n = slot_number(id);
		if (n < 1 || n > uploads_.size())
			continue;
		const Upload &u = uploads_[n - 1];
		out += std::string(out.empty() ? "" : ",") + "{\"id\":" + jstr(id) +
		       ",\"url\":" + jstr("https://" + r.header("Host") +
					 "/chat-upload/" + std::to_string(n)) +
		       ",\"name\":" + jstr(u.name) + ",\"type\":" + jstr(u.type) +
		       ",\"size\":" + u.size + "}";
	}
	return "[" + out + "]";
}

Response Chat::send(const Request &r)
{
	std::string conv = jget(r.body, "conversation");
	std::lock_guard<std::mutex> lk(lock_);
	// Without a conversation, its id is made from "to": "bob" gives "c-bob".
	if (conv.empty())
		conv = "c-" + jget(r.body, "to");
	const std::string from = jget(r.body, "from");
	// seq_ starts at 100 and is raised before use, so the first message gets 101. Only this
	// counter changes; the message itself isn't kept.
	return RouteTable::json(200, "{\"id\":" + jstr(jget(r.body, "id")) +
		",\"seq\":" + std::to_string(++seq_) + ",\"conversation\":" +
		jstr(conv) + ",\"from\":" +
		jstr(from.empty() ? "ext:acme/100" : from) + ",\"body\":" +
		jstr(jget(r.body, "body")) + ",\"created_at\":" +
		std::to_string((long long)time(nullptr)) +
		",\"deleted\":false,\"attachments\":" + attachments(r) + "}");
}

void Chat::set_document(const std::string &json)
{
	std::lock_guard<std::mutex> lk(lock_);
	doc_ = json;
}

} // namespace svc
