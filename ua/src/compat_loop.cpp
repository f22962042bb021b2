// What libre 1.1.0's main loop leaves to its user: the descriptor limit,
// fixed at 1024 unless told otherwise before its first watch, and the
// SIGPIPE handler that libre_init sets for one signal only.
#include "compat.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int LIBRE_DEFAULT_FDS = 1024;

thread_local int loop_fds = LIBRE_DEFAULT_FDS;

} // namespace

int fd_setsize_nofile(void)
{
	struct rlimit rl = {};
	if (getrlimit(RLIMIT_NOFILE, &rl))
		return errno ? errno : EINVAL;
	const rlim_t want = rl.rlim_cur == RLIM_INFINITY ||
				    rl.rlim_cur > (rlim_t)FD_LOOP_MAX
			    ? (rlim_t)FD_LOOP_MAX : rl.rlim_cur;
	const int n = want > 0 ? (int)want : LIBRE_DEFAULT_FDS;
	const int err = fd_setsize(n);
	if (!err)
		loop_fds = n;
	return err;
}

int fd_loop_limit(void)
{
	return loop_fds;
}

void sigpipe_ignore(void)
{
	(void)std::signal(SIGPIPE, SIG_IGN);
}
