/*
 * Starts a child process that mounts a size-limited tmpfs, then fills or empties that disk so that
 * a test can run against a full or read-only one. The constructor sets the pid, the pipe end and
 * the path only once the child has reported the mount, so a failure at any step leaves the object
 * in its "not there" state. Filling and freeing share one file under that path, and the destructor
 * ends the child by closing the pipe.
 */
#include "small_disk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char ballast_name[] = "/.ballast";

/* Writes chunks of that size until the disk refuses one: the error. */
int write_until_full(int fd, size_t chunk)
{
	const std::vector<char> bytes(chunk, 'x');
	for (;;) {
		const ssize_t n = write(fd, bytes.data(), bytes.size());
		if (n < 0 && errno == EINTR)
			continue;
		// A short write also means full; the caller then tries the remainder with smaller pieces.
		if (n < (ssize_t)bytes.size())
			return n < 0 ? errno : ENOSPC;
	}
}

} // namespace

SmallDisk::SmallDisk(const std::string &size, bool read_only)
{
	/* The holder mounts the disk in a namespace of its own, says
	 * "ready" and waits until its input ends, which ends the disk. */
	const std::string options = "size=" + size + (read_only ? ",ro" : "");
	std::vector<std::string> args = {"unshare", "--mount", "--propagation",
					 "private"};
	if (geteuid() != 0)
		args.push_back("--map-root-user");
	// The shell sees the next two arguments as $0 and $1, so the options and the path are never
	// parsed as script.
	for (const char *a : {"sh", "-c",
			      "mount -t tmpfs -o \"$0\" tmpfs \"$1\" && echo ready "
			      "&& exec cat"})
		args.emplace_back(a);
	args.push_back(options);
	args.push_back(mount_point_.path());
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	int in[2], out[2];
	// Close-on-exec matters: if the child inherited in[1], cat would hold its own input open and
	// the destructor's waitpid would never return.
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
	posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	const int err = posix_spawnp(&pid, "unshare", &fa, nullptr, argv.data(),
				     environ);
	posix_spawn_file_actions_destroy(&fa);
	// With the child's ends closed here, a child that dies early gives read() an end of file
	// instead of blocking it.
	close(in[0]);
	close(out[1]);
	char said[8] = {};
	const bool ready = !err && read(out[0], said, 5) == 5 &&
			   std::string(said, 5) == "ready";
	close(out[0]);
	if (!ready) {
		close(in[1]);
		if (!err)
			(void)waitpid(pid, nullptr, 0);
		return;
	}
	hold_fd_ = in[1];
	holder_ = pid;
	path_ = "/proc/" + std::to_string(pid) + "/root" + mount_point_.path();
}

SmallDisk::~SmallDisk()
{
	if (holder_ <= 0)
		return;
	close(hold_fd_);
	(void)waitpid(holder_, nullptr, 0);
}

int SmallDisk::fill()
{
	const int fd = open((path_ + ballast_name).c_str(),
			    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return errno;
	/* Large pieces first, then down to a single byte. */
	int err = ENOSPC;
	// The sizes run 65536, 4096, 256, 16, 1; the next division gives 0 and ends the loop.
	for (size_t chunk = 65536; chunk && err == ENOSPC; chunk /= 16)
		err = write_until_full(fd, chunk);
	close(fd);
	return err == ENOSPC ? 0 : err;
}

void SmallDisk::free()
{
	(void)unlink((path_ + ballast_name).c_str());
}
