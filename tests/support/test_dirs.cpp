/*
 * Gives tests a scratch folder that lives as long as its object, along with small helpers that
 * read, write and list files and run shell commands.
 */
#include "test_dirs.h"

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir()
{
	// mkdtemp replaces the X's in place, so after the call this string is the real path.
	std::string tmpl = (std::filesystem::temp_directory_path() /
			    "svilo-test-XXXXXX").string();
	if (!mkdtemp(tmpl.data()))
		throw std::runtime_error("mkdtemp failed");
	path_ = tmpl;
}

TempDir::~TempDir()
{
	// The error code keeps remove_all from throwing out of the destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

std::string read_text_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool write_text_file(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
	return bool(out);
}

bool file_exists(const std::string &path)
{
	return std::filesystem::exists(path);
}

std::vector<std::string> files_ending(const std::string &dir, const std::string &suffix)
{
	std::vector<std::string> out;
	std::error_code ec;
	// A folder that cannot be opened sets ec and yields no entries, so the result is empty.
	for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
		const std::string name = entry.path().filename().string();
		// The name must be longer than the suffix: "a.wav" matches ".wav", a file called just
		// ".wav" does not.
		if (name.size() > suffix.size() &&
		    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
			out.push_back(dir + "/" + name);
	}
	return out;
}

int run_quietly(const std::string &command)
{
	return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str()));
}
