// A temporary folder for one test, removed with everything in it.
#pragma once

#include <string>
#include <vector>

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

// The files of a folder whose names end with suffix, as full paths.
std::vector<std::string> files_ending(const std::string &dir, const std::string &suffix);
// Runs a shell command with its output discarded; its exit status.
int run_quietly(const std::string &command);
