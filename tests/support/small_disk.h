// A small disk of the test's own: a tmpfs mounted in a private mount
// namespace that a child process holds, reached from the test, and from
// the programs it starts, through that child's root ("/proc/<pid>/root"):
// nothing of the machine's mounts changes, and the disk goes with the
// object even when the test dies. Needs root, or user namespaces.
#pragma once

#include "test_dirs.h"

#include <string>
#include <sys/types.h>

class SmallDisk {
public:
	/* size as mount takes it ("512k"); read_only: mounted read-only. */
	explicit SmallDisk(const std::string &size, bool read_only = false);
	~SmallDisk();
	SmallDisk(const SmallDisk &) = delete;
	SmallDisk &operator=(const SmallDisk &) = delete;

	/* Whether the disk is there (false where no mount namespace can be
	 * made). */
	bool ok() const { return holder_ > 0; }
	/* The disk's top folder, as any process of the test reaches it. */
	const std::string &path() const { return path_; }
	/* Takes every byte left with a file of its own: 0 or errno. */
	int fill();
	/* Gives back what fill took. */
	void free();

private:
	TempDir mount_point_;
	pid_t holder_ = -1;
	int hold_fd_ = -1;
	std::string path_;
};
