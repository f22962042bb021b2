// Route table and request log of the local service.
#include "routes.h"

namespace svc {

namespace {

std::vector<std::string> split(const std::string &path)
{
	std::vector<std::string> out;
	size_t pos = 0;
	// pos stands on the slash before the next segment, and npos ends the loop. "/v1/pairing/p1"
	// gives "v1", "pairing" and "p1"; a trailing slash adds an empty segment, so "/a/" does not
	// match the pattern "/a".
	while (pos < path.size()) {
		const size_t next = path.find('/', pos + 1);
		out.push_back(path.substr(pos + 1, next == std::string::npos
					  ? std::string::npos : next - pos - 1));
		pos = next;
	}
	return out;
}

} // namespace

std::string path_segment(const std::string &path, size_t index)
{
	const auto parts = split(path);
	return index < parts.size() ? parts[index] : "";
}

namespace {

Response from_script(const Scripted &s, const Request &req)
{
	Response rsp;
	rsp.status = s.status;
	rsp.body = s.body;
	rsp.delay_ms = s.delay_ms;
	rsp.chunked = s.chunked;
	rsp.headers = s.headers;
	if (!s.etag.empty()) {
		const std::string tag = "\"" + s.etag + "\"";
		rsp.headers.emplace_back("ETag", tag);
		// A matching tag overrides the scripted status, even an error status, and drops the body;
		// the scripted delay and headers stay.
		if (req.header("If-None-Match") == tag) {
			rsp.status = 304;
			rsp.body.clear();
		}
	}
	return rsp;
}

} // namespace

bool RouteTable::matches(const std::string &pattern, const std::string &path)
{
	const auto p = split(pattern), s = split(path);
	if (p.size() != s.size())
		return false;
	for (size_t i = 0; i < p.size(); i++)
		if (p[i] != "*" && p[i] != s[i])
			return false;
	return true;
}

Response RouteTable::json(int status, const std::string &body)
{
	Response r;
	r.status = status;
	r.body = body;
	return r;
}

Response RouteTable::error(int status, const std::string &code)
{
	// The code is pasted in without escaping, so it must not contain quotes, backslashes or
	// control characters.
	return json(status, "{\"error\":{\"code\":\"" + code + "\"}}");
}

void RouteTable::on(const std::string &method, const std::string &pattern,
		    Handler h)
{
	std::lock_guard<std::mutex> g(lock_);
	routes_.push_back({method, pattern, std::move(h)});
}

void RouteTable::script(const std::string &method, const std::string &pattern,
			const Scripted &reply, int times)
{
	std::lock_guard<std::mutex> g(lock_);
	scripts_.push_back({method, pattern, reply, times});
}

void RouteTable::clear_scripts()
{
	std::lock_guard<std::mutex> g(lock_);
	scripts_.clear();
}

Response RouteTable::dispatch(const Request &req)
{
	Handler h;
	Response rsp;
	bool scripted = false;
	{
		std::lock_guard<std::mutex> g(lock_);
		// Logged and announced before the answer is made, so wait() can return while the reply is
		// still on its way.
		log_.push_back(req);
		cond_.notify_all();
		for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
			if (it->method != req.method ||
			    !matches(it->pattern, req.path))
				continue;
			rsp = from_script(it->reply, req);
			scripted = true;
			// A count of 0 never reaches the decrement, so such a script stays until
			// clear_scripts() and hides later ones for the same requests. With 2, the second use
			// brings the count to 0 and removes it; the reply has been copied by then.
			if (it->times > 0 && --it->times == 0)
				scripts_.erase(it);
			break;
		}
		for (const Route &r : routes_)
			if (!scripted && r.method == req.method &&
			    matches(r.pattern, req.path)) {
				// The handler is copied so that it can run after the lock is released. Called
				// under the lock, a slow handler would hold up other requests, and one that uses
				// this table would block itself.
				h = r.h;
				break;
			}
	}
	if (!scripted)
		rsp = h ? h(req) : error(404, "not_found");
	// Comes after the answer is made, so a held reply shows the data from when its request
	// arrived. Scripted replies and 404s can be held too.
	maybe_hold(req, rsp);
	return rsp;
}

void RouteTable::hold(const std::string &method, const std::string &pattern,
		      int times)
{
	std::lock_guard<std::mutex> g(lock_);
	holds_.push_back({method, pattern, times});
}

void RouteTable::maybe_hold(const Request &req, Response &rsp)
{
	std::lock_guard<std::mutex> g(lock_);
	for (auto it = holds_.begin(); it != holds_.end(); ++it) {
		if (it->method != req.method || !matches(it->pattern, req.path))
			continue;
		// Unlike a script, a hold with a count of 0 is not unlimited: it applies once, as with 1.
		if (--it->times <= 0)
			holds_.erase(it);
		// Tickets count up from 1. With tickets 1 and 2 waiting, release() sets released_ to 2 and
		// both go; a reply held afterwards gets ticket 3 and waits for the next release.
		const uint64_t ticket = ++held_;
		cond_.notify_all();
		/* A test that never releases must not keep the server from
		 * stopping: clear_holds() releases, and so does time. */
		rsp.hold = [this, ticket] {
			std::unique_lock<std::mutex> w(lock_);
			cond_.wait_for(w, std::chrono::seconds(120),
				       [&] { return released_ >= ticket; });
		};
		return;
	}
}

bool RouteTable::wait_held(size_t n, std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> g(lock_);
	// The difference cannot go below zero, as released_ is only ever set to the current held_.
	return cond_.wait_for(g, timeout,
			      [&] { return held_ - released_ >= n; });
}

void RouteTable::release()
{
	std::lock_guard<std::mutex> g(lock_);
	released_ = held_;
	cond_.notify_all();
}

void RouteTable::clear_holds()
{
	std::lock_guard<std::mutex> g(lock_);
	holds_.clear();
	released_ = held_;
	cond_.notify_all();
}

std::vector<Request> RouteTable::log() const
{
	std::lock_guard<std::mutex> g(lock_);
	return log_;
}

std::vector<Request> RouteTable::requests(const std::string &method,
					  const std::string &pattern) const
{
	std::vector<Request> out;
	std::lock_guard<std::mutex> g(lock_);
	for (const Request &r : log_)
		if (r.method == method && matches(pattern, r.path))
			out.push_back(r);
	return out;
}

size_t RouteTable::count(const std::string &method,
			 const std::string &pattern) const
{
	return requests(method, pattern).size();
}

bool RouteTable::wait(const std::string &method, const std::string &pattern,
		      size_t n, std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> g(lock_);
	return cond_.wait_for(g, timeout, [&] {
		// The whole log is counted, including requests from before the call; to wait for one more,
		// pass count() + 1. The loop is written out because count() would lock lock_ again.
		size_t c = 0;
		for (const Request &r : log_)
			c += r.method == method && matches(pattern, r.path);
		return c >= n;
	});
}

} // namespace svc
