// The voicemail folder of the data directory: downloaded audio and the
// greeting draft, readable by the user only.
#include "core.h"
#include "safefile.h"
#include "services/vmstore/vmstore.h"

#include <cerrno>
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
	/* A new file each time: a link planted in its place is removed,
	 * never written through. */
	int fd = -1;
	int err = safe_create(&fd, path);
	if (err)
		return err;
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
