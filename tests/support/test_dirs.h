// A temporary folder for one test, removed with everything in it.
#pragma once

#include <string>

class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

std::string read_text_file(const std::string &path);
bool write_text_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);
