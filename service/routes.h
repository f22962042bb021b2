// The local service's route table and request log.
//
// Every request is logged, then answered by the first match of:
//   1. a scripted reply for its method and path (script()): tests use them
//      to force a status, a body, a delay or an entity tag; a reply given
//      with times > 0 is used that many times, then dropped;
//   2. a handler (on()): the service's own behaviour (the provisioning and
//      identity APIs, the demo data);
//   3. 404 {"error":{"code":"not_found"}}.
// A reply can be held (hold()): it is made when its request comes, from
// the service's data of that moment, and sent only when the test
// releases it, so that a test decides the order in which replies arrive.
// A path pattern is matched segment by segment; "*" matches any one
// segment ("/v1/pairing/*").
//
// A later client adds its routes in its own file of this folder, with a
// function that takes the RouteTable and calls on() for each of its
// requests (see provisioning.cpp), and Service::start calls that function.
// Replies with an entity tag answer 304 by themselves when the request's
// If-None-Match holds that tag.
#pragma once

#include "https_server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace svc {

/* Segment index of a path ("/a/b/c": 0 is "a"), "" when none. */
std::string path_segment(const std::string &path, size_t index);

struct Scripted {
	int status = 200;
	std::string body;
	std::string etag;        /* sent as ETag: "<etag>" */
	int delay_ms = 0;
	bool chunked = false;
	std::vector<std::pair<std::string, std::string>> headers;
};

class RouteTable {
public:
	void on(const std::string &method, const std::string &pattern,
		Handler h);
	void script(const std::string &method, const std::string &pattern,
		    const Scripted &reply, int times = 0);
	void clear_scripts();

	/* Holds the replies to the next `times` requests that match until
	 * release(). */
	void hold(const std::string &method, const std::string &pattern,
		  int times = 1);
	/* Waits until n replies are held and not yet released; false on
	 * timeout. */
	bool wait_held(size_t n, std::chrono::milliseconds timeout) const;
	/* Sends every held reply; none is held any more. */
	void release();
	/* Releases and forgets every hold (the service stops). */
	void clear_holds();

	Response dispatch(const Request &req);

	std::vector<Request> log() const;
	std::vector<Request> requests(const std::string &method,
				      const std::string &pattern) const;
	size_t count(const std::string &method, const std::string &pattern) const;
	/* Waits until n requests matched; false on timeout. */
	bool wait(const std::string &method, const std::string &pattern,
		  size_t n, std::chrono::milliseconds timeout) const;

	static bool matches(const std::string &pattern, const std::string &path);
	static Response json(int status, const std::string &body);
	static Response error(int status, const std::string &code);

private:
	struct Route {
		std::string method, pattern;
		Handler h;
	};
	struct Script {
		std::string method, pattern;
		Scripted reply;
		int times;
	};

	struct Hold {
		std::string method, pattern;
		int times;
	};

	/* Makes rsp wait for its release when a hold matches req. */
	void maybe_hold(const Request &req, Response &rsp);

	mutable std::mutex lock_;
	mutable std::condition_variable cond_;
	std::vector<Route> routes_;
	std::deque<Script> scripts_;
	std::vector<Hold> holds_;
	uint64_t held_ = 0;       /* replies held so far */
	uint64_t released_ = 0;   /* of those, the first released_ are sent */
	std::vector<Request> log_;
};

} // namespace svc
