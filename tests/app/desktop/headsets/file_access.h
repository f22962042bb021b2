// Lets a test running as root meet the file permissions an ordinary user
// meets: while it lives, the calling thread's effective capabilities lack
// the overrides of file permissions.
#pragma once

class NoPermissionOverride
{
public:
	NoPermissionOverride();
	~NoPermissionOverride();
	NoPermissionOverride(const NoPermissionOverride &) = delete;
	NoPermissionOverride &operator=(const NoPermissionOverride &) = delete;

private:
	bool dropped_ = false;
	unsigned effective_[2] = {};
};
