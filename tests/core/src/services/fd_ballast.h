// Descriptors for the tests of sockets past a loop's descriptor limit: the
// process's soft file limit set for a while, and descriptors held open so
// that the next sockets are numbered past a given number.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

/* The soft RLIMIT_NOFILE, set to n for the object's lifetime (the hard
 * limit is raised too when it is lower and the process may raise it). */
class FileLimit {
public:
	explicit FileLimit(rlim_t n)
	{
		ok_ = getrlimit(RLIMIT_NOFILE, &saved_) == 0 && set(n);
	}
	~FileLimit()
	{
		if (ok_)
			(void)setrlimit(RLIMIT_NOFILE, &saved_);
	}
	FileLimit(const FileLimit &) = delete;
	FileLimit &operator=(const FileLimit &) = delete;

	bool set(rlim_t n)
	{
		struct rlimit r = {};
		if (getrlimit(RLIMIT_NOFILE, &r))
			return false;
		r.rlim_cur = n;
		if (r.rlim_max != RLIM_INFINITY && r.rlim_max < n)
			r.rlim_max = n;
		return setrlimit(RLIMIT_NOFILE, &r) == 0;
	}
	bool ok() const { return ok_; }

private:
	struct rlimit saved_ = {};
	bool ok_ = false;
};

/* Descriptors of /dev/null held until release: every descriptor below n
 * that was free is taken, so the next one opened is numbered n or more. */
class Ballast {
public:
	explicit Ballast(int n)
	{
		for (;;) {
			const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				break;
			if (fd >= n) {
				close(fd);
				ok_ = true;
				break;
			}
			fds_.push_back(fd);
		}
	}
	~Ballast() { release(); }
	Ballast(const Ballast &) = delete;
	Ballast &operator=(const Ballast &) = delete;

	void release()
	{
		for (const int fd : fds_)
			close(fd);
		fds_.clear();
	}
	bool ok() const { return ok_; }

private:
	std::vector<int> fds_;
	bool ok_ = false;
};
