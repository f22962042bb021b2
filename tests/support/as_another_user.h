// Running as another user while the object lives. As root, whose reads no
// file mode stops, the effective user becomes "nobody", who owns the given
// folder: as after a "sudo" run, the folder is the user's and a file in it
// root's. As anyone else nothing changes: a file of mode 000 can't be read
// as it is. Every thread of the process changes with it.
#pragma once

#include <pwd.h>
#include <string>
#include <unistd.h>

class AsAnotherUser {
public:
	explicit AsAnotherUser(const std::string &folder) : folder_(folder)
	{
		if (geteuid() != 0)
			return;
		root_ = true;
		const struct passwd *pw = getpwnam("nobody");
		ok_ = pw && chown(folder.c_str(), pw->pw_uid, pw->pw_gid) == 0 &&
		      setegid(pw->pw_gid) == 0 && seteuid(pw->pw_uid) == 0;
	}
	~AsAnotherUser()
	{
		if (!root_)
			return;
		(void)seteuid(0);
		(void)setegid(0);
		(void)chown(folder_.c_str(), 0, 0);
	}
	AsAnotherUser(const AsAnotherUser &) = delete;
	AsAnotherUser &operator=(const AsAnotherUser &) = delete;

	/* The change took (always true when not root). */
	bool ok() const { return ok_; }

private:
	std::string folder_;
	bool root_ = false;
	bool ok_ = true;
};
