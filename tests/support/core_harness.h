// Test support for the core: a JSON object wrapper over libre's odict,
// and a harness that runs the core in this process and collects its
// events.
#pragma once

#include "compat.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/* An owned, parsed JSON object (strict decode). Empty when the text was
 * not a JSON object. Copies, and the members that obj() gives, share the
 * tree; they may be made and dropped on any thread (the harness's events
 * come on the core's thread and are read on the test's). A borrowed tree
 * gets a reference of its own, taken on the calling thread. */
class Json {
public:
	Json() = default;
	explicit Json(const std::string &text);
	explicit Json(const struct odict *borrowed);
	/* A text that holds more than a stranger's text may keeps its
	 * members of at most 64 KiB only (every event stays in the harness);
	 * whole() reads one whole, as large as a state file may be, for the
	 * caller to drop. */
	static Json whole(const std::string &text);

	bool valid() const { return o_ != nullptr; }
	const struct odict *get() const { return o_.get(); }
	const std::string &text() const { return text_; }

	bool has(const char *key) const;
	std::string str(const char *key) const;       /* "" when absent */
	int64_t num(const char *key) const;           /* 0 when absent */
	double dbl(const char *key) const;            /* 0 when absent */
	bool boolean(const char *key) const;          /* false when absent */
	Json obj(const char *key) const;              /* an object or array */
	size_t count() const;
	std::vector<std::string> keys() const;
	enum odict_type type(const char *key) const;

private:
	/* libre's reference count is not atomic: the tree holds one
	 * reference, which the last owner drops, and no copy takes another. */
	std::shared_ptr<const struct odict> o_;
	std::string text_;
};

/* The first of events (from index `from` on) for which pred holds,
 * waiting on cond with lk held until the deadline; invalid Json when none
 * came in time. */
Json wait_in(std::unique_lock<std::mutex> &lk, std::condition_variable &cond,
	     const std::deque<Json> &events,
	     const std::function<bool(const Json &)> &pred,
	     std::chrono::steady_clock::time_point deadline, size_t from);

class CoreHarness {
public:
	using clock = std::chrono::steady_clock;

	CoreHarness() = default;
	~CoreHarness();
	CoreHarness(const CoreHarness &) = delete;
	CoreHarness &operator=(const CoreHarness &) = delete;

	int start(const std::string &options = "{}");
	void stop();

	/* Sends {"id":N,"cmd":name,<args>} with the next id and waits for
	 * its result (an invalid Json when none came in time). */
	Json command(const std::string &name, const std::string &args = "",
		     std::chrono::milliseconds timeout = std::chrono::seconds(5));
	/* Sends a raw text; returns svilo_command's code. */
	int send(const std::string &text);

	/* Waits for the first event (from index `from` on) for which pred
	 * holds; invalid Json on timeout. */
	Json wait_for(const std::function<bool(const Json &)> &pred,
		      std::chrono::milliseconds timeout = std::chrono::seconds(5),
		      size_t from = 0);
	Json wait_event(const std::string &ev,
			std::chrono::milliseconds timeout = std::chrono::seconds(5),
			size_t from = 0);

	std::vector<Json> events() const;
	std::vector<Json> events_named(const std::string &ev) const;
	size_t event_count() const;
	uint64_t next_id() const { return next_id_; }

private:
	static void on_event(const char *json, void *arg);

	mutable std::mutex lock_;
	std::condition_variable cond_;
	std::deque<Json> events_; /* never moves its elements */
	uint64_t next_id_ = 1;
	bool started_ = false;
};
