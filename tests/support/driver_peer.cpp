/*
 * Starts a driver process in the constructor and talks to it over two pipes. The reader thread
 * splits the output into lines and stores each as an event under the lock, where wait_for() and
 * command() look for it. stop() closes the input and waits for the exit without killing; the
 * destructor kills if that fails, then joins the reader.
 */
#include "driver_peer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

DriverPeer::DriverPeer(const std::string &options)
{
	const std::string opts = dir_.file("options.json");
	if (!write_text_file(opts, options))
		return;

	int in[2], out[2];
	if (pipe2(in, O_CLOEXEC))
		return;
	if (pipe2(out, O_CLOEXEC)) {
		close(in[0]);
		close(in[1]);
		return;
	}
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_adddup2(&fa, in[0], 0);
	posix_spawn_file_actions_adddup2(&fa, out[1], 1);
	const std::string err = dir_.file("stderr.log");
	posix_spawn_file_actions_addopen(&fa, 2, err.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::string prog = SVILO_DRIVER;
	std::string arg = opts;
	char *argv[] = {prog.data(), arg.data(), nullptr};
	// With pid_ at -1, running() is false, and the destructor has nothing to reap.
	if (posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv, environ))
		pid_ = -1;
	posix_spawn_file_actions_destroy(&fa);
	close(in[0]);
	close(out[1]);
	if (pid_ <= 0) {
		close(in[1]);
		close(out[0]);
		return;
	}
	in_fd_ = in[1];
	reader_ = std::thread([this, fd = out[0]] { read_loop(fd); });
}

DriverPeer::~DriverPeer()
{
	// A false stop() leaves pid_ set, so the process can still be killed and reaped here. The join
	// below needs it gone, since the reader runs until its pipe ends.
	if (!stop() && pid_ > 0) {
		::kill(pid_, SIGKILL);
		(void)waitpid(pid_, nullptr, 0);
		pid_ = -1;
	}
	if (reader_.joinable())
		reader_.join();
}

void DriverPeer::read_loop(int fd)
{
	std::string buf;
	char chunk[4096];
	for (;;) {
		const ssize_t n = read(fd, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		buf.append(chunk, (size_t)n);
		size_t nl;
		// One read may hold several lines or part of one. What follows the last line break stays
		// in buf for the next read, and is dropped if the output ends there.
		while ((nl = buf.find('\n')) != std::string::npos) {
			// A line that is not a JSON object is stored too, as an invalid Json that still has
			// its text, and it counts in the from indexes.
			Json ev(buf.substr(0, nl));
			buf.erase(0, nl + 1);
			std::lock_guard<std::mutex> lk(lock_);
			events_.push_back(ev);
			cond_.notify_all();
		}
	}
	close(fd);
}

Json DriverPeer::wait_for(const std::function<bool(const Json &)> &pred,
			  std::chrono::milliseconds timeout, size_t from)
{
	std::unique_lock<std::mutex> lk(lock_);
	return wait_in(lk, cond_, events_, pred,
		       std::chrono::steady_clock::now() + timeout, from);
}

Json DriverPeer::command(const std::string &name, const std::string &args,
			 std::chrono::milliseconds timeout)
{
	if (in_fd_ < 0)
		return Json();
	const uint64_t id = next_id_++;
	const std::string line = "{\"id\":" + std::to_string(id) +
		",\"cmd\":\"" + name + "\"" + (args.empty() ? "" : "," + args) +
		"}\n";
	// A short write is treated as a failure and the rest is not sent, so no result is waited for.
	if (write(in_fd_, line.data(), line.size()) != (ssize_t)line.size())
		return Json();
	return wait_for([id](const Json &ev) {
		return ev.str("ev") == "result" && ev.num("id") == (int64_t)id;
	}, timeout);
}

bool DriverPeer::stop(std::chrono::milliseconds timeout)
{
	if (in_fd_ >= 0) {
		close(in_fd_);
		in_fd_ = -1;
	}
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (pid_ > 0) {
		// The exit is checked before the deadline, so even a zero timeout looks once.
		if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
			pid_ = -1;
			break;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}
