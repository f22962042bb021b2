// The service's shared links over its API.
#include "shares.h"

#include "json_text.h"

#include <cstdlib>

namespace svc {

void Shares::install(RouteTable &routes)
{
	routes.on("POST", "/v1/shares",
		  [this](const Request &r) { return create(r); });
	// The wildcards are the link id and the file's index: for /upload/L1/0, path segments 1 and 2.
	routes.on("PUT", "/upload/*/*",
		  [this](const Request &r) { return upload(r); });
	routes.on("GET", "/v1/shares", [this](const Request &) { return list(); });
	routes.on("DELETE", "/v1/shares/*",
		  [this](const Request &r) { return remove(r); });
}

// An unknown id, an index past the end and a file not uploaded yet all give the same empty string.
std::string Shares::uploaded(const std::string &id, size_t index) const
{
	std::lock_guard<std::mutex> lk(lock_);
	const auto it = links_.find(id);
	return it == links_.end() || index >= it->second.data.size()
		       ? "" : it->second.data[index];
}

Response Shares::create(const Request &r)
{
	const auto names = jarray_members(r.body, "files", "name");
	const auto types = jarray_members(r.body, "files", "type");
	std::string mode = jget(r.body, "mode");
	// Names and types are read separately, so only equal lengths let one index mean the same file
	// in both.
	if (names.empty() || names.size() > 20 || names.size() != types.size())
		return RouteTable::error(400, "bad_files");
	std::lock_guard<std::mutex> lk(lock_);
	// data gets an empty slot per file here, and its size is the bound that upload() and
	// uploaded() check an index against.
	Link link{"L" + std::to_string(next_++), mode.empty() ? "hour" : mode,
		  names, types, std::vector<std::string>(names.size())};
	// Built from the client's own Host header, so the links carry the port the client used.
	const std::string base = "https://" + r.header("Host") + "/upload/" +
				 link.id + "/";
	std::string uploads;
	for (size_t i = 0; i < names.size(); i++)
		uploads += (i ? "," : "") + jstr(base + std::to_string(i));
	links_[link.id] = link;
	return RouteTable::json(201, "{\"id\":" + jstr(link.id) +
				",\"url\":" + jstr("https://share.example/" +
						   link.id) +
				",\"mode\":" + jstr(link.mode) +
				",\"expires_at\":1765600000,\"uploads\":[" +
				uploads + "]}");
}

Response Shares::upload(const Request &r)
{
	const std::string id = path_segment(r.path, 1);
	const size_t index = std::strtoul(path_segment(r.path, 2).c_str(), nullptr, 10);
	std::lock_guard<std::mutex> lk(lock_);
	const auto it = links_.find(id);
	if (it == links_.end() || index >= it->second.data.size())
		return RouteTable::error(404, "not_found");
	// The type must equal the one given to create() character for character; an added parameter
	// makes it differ.
	if (r.header("Content-Type") != it->second.types[index])
		return RouteTable::error(400, "wrong_type");
	// A repeated upload replaces the earlier bytes.
	it->second.data[index] = r.body;
	return Response{200, "", "text/plain"};
}

Response Shares::list() const
{
	std::lock_guard<std::mutex> lk(lock_);
	std::string out;
	// The map sorts ids as text, so L10 is listed before L2.
	for (const auto &[id, link] : links_)
		out += (out.empty() ? "" : ",") + std::string("{\"id\":") +
		       jstr(id) + ",\"mode\":" + jstr(link.mode) +
		       ",\"count\":" + std::to_string(link.names.size()) + "}";
	return RouteTable::json(200, "{\"shares\":[" + out + "]}");
}

Response Shares::remove(const Request &r)
{
	std::lock_guard<std::mutex> lk(lock_);
	// erase() returns how many entries went, so a second delete of the same link gets 404. The
	// uploaded bytes go with the link.
	if (!links_.erase(path_segment(r.path, 2)))
		return RouteTable::error(404, "not_found");
	return Response{204, "", "application/json"};
}

} // namespace svc
