/*
 * Runs the driver program as a child process, with pipes on its standard input and output and its
 * standard error in a file. A reader thread turns each output line into an event and wakes the
 * waiters, while commands are written from the calling thread. Closing the input is what asks the
 * driver to end, and stop() then reaps it and joins the reader. The event list and the id counter
 * are guarded by one mutex.
 */
#include "core_process.h"
#include "sipp.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

CoreProcess::~CoreProcess()
{
	stop();
}

int CoreProcess::start(std::chrono::milliseconds timeout)
{
	port_ = free_udp_port();
	return start_with(
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:" +
		std::to_string(port_) +
		"\",\"transports\":\"udp\",\"log_level\":\"debug\","
		"\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" +
		dir_.path() + "\"}", timeout);
}

int CoreProcess::start_with(const std::string &opts,
			    std::chrono::milliseconds timeout)
{
	if (!write_text_file(dir_.file("options.json"), opts))
		return EIO;

	int in[2], out[2];
	// Close-on-exec keeps these ends out of other children. A copy of the write end held elsewhere
	// would keep the driver from seeing the end of its input. The copies made by dup2 as 0 and 1
	// do stay open in the driver.
	if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC))
		return errno;
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_adddup2(&fa, in[0], 0);
	posix_spawn_file_actions_adddup2(&fa, out[1], 1);
	const std::string err_file = dir_.file("stderr.log");
	posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::string prog = SVILO_DRIVER, optf = dir_.file("options.json");
	char *argv[] = {prog.data(), optf.data(), nullptr};
	std::vector<char *> envp;
	for (char **e = environ; *e; e++)
		envp.push_back(*e);
	for (std::string &var : env_)
		envp.push_back(var.data());
	envp.push_back(nullptr);
	const int err = posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv,
				    envp.data());
	posix_spawn_file_actions_destroy(&fa);
	// The driver has its own copies by now. If the write end of its output stayed open here, the
	// reader would never meet the end of the stream.
	close(in[0]);
	close(out[1]);
	if (err) {
		close(in[1]);
		close(out[0]);
		pid_ = -1;
		return err;
	}
	in_fd_ = in[1];
	reader_ = std::thread(&CoreProcess::reader, this, out[0]);
	// On a timeout the driver is left running, and stop() or the destructor ends it. A driver that
	// exits early also gives ETIMEDOUT, after the full wait.
	return wait_for([](const Json &ev) {
		       return ev.str("ev") == "core.ready";
	       }, timeout).valid() ? 0 : ETIMEDOUT;
}

void CoreProcess::reader(int fd)
{
	FILE *f = fdopen(fd, "r");
	if (!f) {
		close(fd);
		return;
	}
	char *line = nullptr;
	size_t cap = 0;
	ssize_t n;
	while ((n = getline(&line, &cap, f)) > 0) {
		Json ev(std::string(line, (size_t)n));
		// Lines that are not JSON objects are skipped, so they don't count in event_count() or in
		// the from indexes.
		if (!ev.valid())
			continue;
		std::lock_guard<std::mutex> lk(lock_);
		events_.push_back(ev);
		cond_.notify_all();
	}
	free(line);
	fclose(f);
}

bool CoreProcess::stop()
{
	bool exited = true;
	if (in_fd_ >= 0) {
		close(in_fd_);
		in_fd_ = -1;
	}
	if (pid_ > 0) {
		int st = 0;
		// Up to 1000 polls 10 ms apart give the driver about 10 seconds to exit before it is
		// killed.
		for (int i = 0; i < 1000; i++) {
			if (waitpid(pid_, &st, WNOHANG) == pid_) {
				pid_ = -1;
				break;
			}
			usleep(10000);
		}
		if (pid_ > 0) {
			exited = false;
			kill(pid_, SIGKILL);
			(void)waitpid(pid_, nullptr, 0);
			pid_ = -1;
		}
	}
	// Joined after the process is gone, as the reader returns only once the output pipe is closed
	// at the other end.
	if (reader_.joinable())
		reader_.join();
	return exited;
}

Json CoreProcess::command(const std::string &name, const std::string &args,
			  std::chrono::milliseconds timeout)
{
	uint64_t id;
	{
		// The lock is dropped before the write. The reader needs it to take events, and a driver
		// stuck on a full output pipe might stop reading its input.
		std::lock_guard<std::mutex> lk(lock_);
		id = next_id_++;
	}
	const std::string text = "{\"id\":" + std::to_string(id) +
				 ",\"cmd\":\"" + name + "\"" +
				 (args.empty() ? "" : "," + args) + "}\n";
	return write_input(text) ? result(id, timeout) : Json();
}

bool CoreProcess::write_input(const char *bytes, size_t n)
{
	// A pipe may take only part of the bytes, so the loop goes on from where the last write ended.
	// With the input closed, only an empty write succeeds.
	while (n > 0 && in_fd_ >= 0) {
		const ssize_t w = write(in_fd_, bytes, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		bytes += w;
		n -= (size_t)w;
	}
	return n == 0;
}

bool CoreProcess::write_long_command(uint64_t id, size_t size)
{
	static const std::string piece(1u << 20, 'x');
	if (!write_input("{\"id\":" + std::to_string(id) +
			 ",\"cmd\":\"log.level\",\"level\":\""))
		return false;
	// Whole pieces are sent, so the size is rounded up: 1.5 MiB becomes two pieces, and 0 sends
	// none.
	for (size_t sent = 0; sent < size; sent += piece.size())
		if (!write_input(piece))
			return false;
	return write_input("\"}\n");
}

Json CoreProcess::result(uint64_t id, std::chrono::milliseconds timeout)
{
	return wait_for([id](const Json &ev) {
		return ev.str("ev") == "result" && (uint64_t)ev.num("id") == id;
	}, timeout);
}

std::string CoreProcess::error_output() const
{
	return read_text_file(dir_.file("stderr.log"));
}

Json CoreProcess::wait_for(const std::function<bool(const Json &)> &pred,
			   std::chrono::milliseconds timeout, size_t from)
{
	std::unique_lock<std::mutex> lk(lock_);
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (size_t i = from;;) {
		for (; i < events_.size(); i++)
			if (pred(events_[i]))
				return events_[i];
		if (cond_.wait_until(lk, deadline) == std::cv_status::timeout &&
		    i == events_.size())
			return Json();
	}
}

size_t CoreProcess::event_count() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return events_.size();
}
