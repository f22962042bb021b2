// Reading a whole file into memory, for uploads and test inputs.
#pragma once

#include <cstddef>
#include <string>

/* The whole content of the regular file at path into out (replaced).
 * 0, or the error: the system's for a file that can't be opened, EFBIG
 * when it holds more than max bytes, EIO when reading fails, ENOMEM. */
int file_read_all(const char *path, size_t max, std::string &out);
