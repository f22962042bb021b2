// Retention of call recordings: by age and by the total size of the
// folder, oldest first. A recording dated after now was made before the
// clock was set back: its age is unknown, and it is dated now, so that it
// is kept its hours from now rather than the step on top of them.
#include "callrec.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct file_info {
	std::string path;
	time_t mtime;
	uint64_t size;
};

bool is_recording(const char *name)
{
	const size_t n = strlen(name);
	return n >= 7 && !strcasecmp(name + n - 6, ".svrec");
}

std::vector<file_info> list_recordings(const char *dir)
{
	std::vector<file_info> files;
	DIR *d = str_isset(dir) ? opendir(dir) : nullptr;
	if (!d)
		return files;
	while (const struct dirent *de = readdir(d)) {
		if (!is_recording(de->d_name))
			continue;
		std::string path = std::string(dir) + "/" + de->d_name;
		struct stat st;
		if (stat(path.c_str(), &st) || !S_ISREG(st.st_mode))
			continue;
		files.push_back({std::move(path), st.st_mtime,
				 (uint64_t)st.st_size});
	}
	closedir(d);
	std::sort(files.begin(), files.end(),
		  [](const file_info &a, const file_info &b) {
			  return a.mtime < b.mtime;
		  });
	return files;
}

/* Sets the file's modification time (never a link's target's). */
void redate(const std::string &path, time_t t)
{
	const struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
	(void)utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

void callrec_sweep(const char *dir, uint32_t hours, uint64_t max_bytes,
		   const char *protect)
{
	try {
		const std::vector<file_info> files = list_recordings(dir);
		uint64_t total = 0;
		for (const file_info &f : files)
			total += f.size;
		const time_t now = time(nullptr);
		for (const file_info &f : files)
			if (f.mtime > now)
				redate(f.path, now);
		const time_t oldest = now - (time_t)hours * 3600;
		for (const file_info &f : files) {
			if (protect && f.path == protect)
				continue;
			if ((f.mtime < oldest || total > max_bytes) &&
			    !remove(f.path.c_str()))
				total -= f.size;
		}
	}
	catch (...) {
		/* No memory for the listing: the next sweep tries again. */
	}
}

void callrec_delete_all(const char *dir, bool (*keep)(const char *path))
{
	try {
		for (const file_info &f : list_recordings(dir))
			if (!keep(f.path.c_str()))
				(void)remove(f.path.c_str());
	}
	catch (...) {
	}
}
