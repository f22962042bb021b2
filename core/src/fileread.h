// Reading whole files into memory, for uploads, reports and test inputs.
#pragma once

#include <cstddef>
#include <string>

/* The whole content of the regular file at path into out (replaced); a
 * link is followed (a file the user chose). 0, or the error: the system's
 * for a file that can't be opened, EINVAL for one that is not a regular
 * file, EFBIG when it holds more than max bytes, EIO when reading fails,
 * ENOMEM. */
int file_read_all(const char *path, size_t max, std::string &out);

/* The first max bytes of one of the program's own files at path (a link,
 * or a file with other hard links, is refused: safe_open_read); a longer
 * file is cut there. 0, or the error as for file_read_all. */
int file_read_head(const char *path, size_t max, std::string &out);
