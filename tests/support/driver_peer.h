// A second core for tests: the project's driver program (svilo-driver) run
// as its own process on 127.0.0.1, fed commands on its standard input and
// read back event by event from its standard output.
#pragma once

#include "core_harness.h"
#include "test_dirs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class DriverPeer {
public:
	/* Starts the driver with these start options (a JSON object text);
	 * running() tells whether it started. */
	explicit DriverPeer(const std::string &options);
	~DriverPeer();
	DriverPeer(const DriverPeer &) = delete;
	DriverPeer &operator=(const DriverPeer &) = delete;

	bool running() const { return pid_ > 0; }

	/* Sends {"id":N,"cmd":name,<args>} and waits for its result. */
	Json command(const std::string &name, const std::string &args = "",
		     std::chrono::milliseconds timeout = std::chrono::seconds(5));
	Json wait_for(const std::function<bool(const Json &)> &pred,
		      std::chrono::milliseconds timeout, size_t from = 0);

	/* Ends the input: the core stops and the driver exits; false when it
	 * did not exit in time. */
	bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
	void read_loop(int fd);

	TempDir dir_;
	pid_t pid_ = -1;
	int in_fd_ = -1;
	uint64_t next_id_ = 1;
	std::thread reader_;
	std::mutex lock_;
	std::condition_variable cond_;
	std::deque<Json> events_;
};
