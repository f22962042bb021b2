// A core in a process of its own: the driver program (svilo-driver) with
// given start options, commands written to its standard input, events read
// from its standard output. Several of them stand for several phones in
// one test (the in-process CoreHarness holds one core per process).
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
#include <vector>

class CoreProcess {
public:
	CoreProcess() = default;
	~CoreProcess();
	CoreProcess(const CoreProcess &) = delete;
	CoreProcess &operator=(const CoreProcess &) = delete;

	/* Starts the driver on 127.0.0.1 (UDP) at a reserved SIP port with
	 * the file audio driver, its data in a folder of its own, and waits
	 * for "core.ready": 0 or an errno code. */
	int start(std::chrono::milliseconds timeout = std::chrono::seconds(15));
	/* The same with start options of the caller's (a JSON object text). */
	int start_with(const std::string &options,
		       std::chrono::milliseconds timeout = std::chrono::seconds(15));
	/* A variable ("NAME=value") for the driver's environment, on top of
	 * the test's own; before start. */
	void add_env(const std::string &var) { env_.push_back(var); }
	/* Ends the input (the core stops) and waits for the driver: false
	 * when it had to be killed. */
	bool stop();
	int sip_port() const { return port_; }
	pid_t pid() const { return pid_; }

	Json command(const std::string &name, const std::string &args = "",
		     std::chrono::milliseconds timeout = std::chrono::seconds(10));
	/* Writes bytes as they are to the driver's input (no line break
	 * added); false when they could not all be written. */
	bool write_input(const char *bytes, size_t n);
	bool write_input(const std::string &bytes)
	{
		return write_input(bytes.data(), bytes.size());
	}
	/* Writes a "log.level" command whose level is about size bytes long,
	 * in pieces of a MiB: a line far longer than any command, never held
	 * whole here. */
	bool write_long_command(uint64_t id, size_t size);
	/* The result of the command id, waited for. */
	Json result(uint64_t id, std::chrono::milliseconds timeout);
	/* What the driver wrote on its standard error so far. */
	std::string error_output() const;
	Json wait_for(const std::function<bool(const Json &)> &pred,
		      std::chrono::milliseconds timeout = std::chrono::seconds(15),
		      size_t from = 0);
	size_t event_count() const;

private:
	void reader(int fd);

	TempDir dir_;
	std::vector<std::string> env_;
	int port_ = -1;
	pid_t pid_ = -1;
	int in_fd_ = -1;
	std::thread reader_;
	mutable std::mutex lock_;
	std::condition_variable cond_;
	std::deque<Json> events_;
	uint64_t next_id_ = 1;
};
