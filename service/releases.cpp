// The update server of the local service.
#include "releases.h"

#include <chrono>

namespace svc {

namespace {

/* A path segment that names a file of the folder, nothing above it. */
bool plain_name(const std::string &segment)
{
	// Refusing a leading dot rules out "." and ".." as well as hidden files, so a request cannot
	// climb out of the folder through either segment.
	return !segment.empty() && segment[0] != '.' &&
	       segment.find('/') == std::string::npos;
}

} // namespace

void Releases::install(RouteTable &routes)
{
	for (const char *method : {"GET", "HEAD"})
		routes.on(method, "/updates/*/*", [this](const Request &r) { return serve(r); });
}

void Releases::set_dir(const std::string &dir)
{
	std::lock_guard<std::mutex> g(lock_);
	dir_ = dir;
}

void Releases::cut_after(const std::string &name, uint64_t bytes)
{
	std::lock_guard<std::mutex> g(lock_);
	cuts_[name] = bytes;
}

void Releases::hold_after(const std::string &name, uint64_t bytes)
{
	std::lock_guard<std::mutex> g(lock_);
	holds_[name] = bytes;
	// One flag serves all held names: a new hold clears an earlier go_on(), and the next go_on()
	// lets all of them continue.
	go_on_ = false;
}

void Releases::go_on()
{
	std::lock_guard<std::mutex> g(lock_);
	go_on_ = true;
	held_.notify_all();
}

Response Releases::serve(const Request &r)
{
	// Segment 0 is "updates": in "/updates/stable/RELEASE" the channel is "stable" and the name
	// "RELEASE".
	const std::string channel = path_segment(r.path, 1), name = path_segment(r.path, 2);
	std::lock_guard<std::mutex> g(lock_);
	if (dir_.empty() || !plain_name(channel) || !plain_name(name))
		return RouteTable::error(404, "not_found");
	Response rsp;
	rsp.ctype = name == "notes.json" ? "application/json"
		    : name == "RELEASE" || name.ends_with(".sha256") || name.ends_with(".sig")
			    ? "text/plain"
			    : "application/octet-stream";
	rsp.file = dir_ + "/" + channel + "/" + name;
	const auto cut = cuts_.find(name);
	if (cut != cuts_.end())
		rsp.cut_after = cut->second;
	const auto hold = holds_.find(name);
	if (hold != holds_.end()) {
		rsp.pause_after = hold->second;
		// This takes lock_ itself, so it must be called after serve() has returned. The wait gives
		// the lock up, which lets go_on() in; after 30 seconds the transfer continues anyway.
		rsp.pause = [this] {
			std::unique_lock<std::mutex> w(lock_);
			held_.wait_for(w, std::chrono::seconds(30), [this] { return go_on_; });
		};
	}
	return rsp;
}

} // namespace svc
