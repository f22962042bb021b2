// The voicemail folder of the data directory: downloaded audio and the
// greeting draft, readable by the user only.
#include "core.h"
#include "services/vmstore/vmstore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int vm_file_write(const char *name, const void *data, size_t len,
		  char *path, size_t size)
{
	const char *dir = core_data_dir();
	if (!str_isset(dir))
		return ENOENT;
	if ((mkdir(dir, 0700) && errno != EEXIST) ||
	    re_snprintf(path, size, "%s/voicemail", dir) < 0 ||
	    (mkdir(path, 0700) && errno != EEXIST))
		return errno ? errno : ENOMEM;
	if (re_snprintf(path, size, "%s/voicemail/%s", dir, name) < 0)
		return ENOMEM;
	const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
			    0600);
	if (fd < 0)
		return errno;
	int err = fchmod(fd, 0600) ? errno : 0;
	const uint8_t *p = (const uint8_t *)data;
	for (size_t done = 0; !err && done < len;) {
		const ssize_t n = write(fd, p + done, len - done);
		if (n < 0)
			err = errno;
		else
			done += (size_t)n;
	}
	if (close(fd) && !err)
		err = errno;
	return err;
}
