// svilo-driver: runs the core headless. It starts the core with the start
// options read from a file, sends every line of standard input as one
// command, prints every event as one JSON line on standard output, and
// stops the core at the end of the input.
//
//   svilo-driver [start-options.json] < commands.jsonl
#include "svilo.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::mutex out_lock;

void print_event(const char *json, void *)
{
	std::lock_guard<std::mutex> lk(out_lock);
	std::fputs(json, stdout);
	std::fputc('\n', stdout);
	std::fflush(stdout);
}

bool read_file(const char *path, std::string &out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream ss;
	ss << in.rdbuf();
	out = ss.str();
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	std::string options;

	if (argc > 2 || (argc == 2 && (!std::strcmp(argv[1], "-h") ||
				       !std::strcmp(argv[1], "--help")))) {
		std::fprintf(stderr, "usage: %s [start-options.json]"
			     " < commands.jsonl\n", argv[0]);
		return argc > 2 ? 64 : 0;
	}
	if (argc == 2 && !read_file(argv[1], options)) {
		std::fprintf(stderr, "svilo-driver: cannot read %s: %s\n",
			     argv[1], std::strerror(errno));
		return 66;
	}

	int err = svilo_start(options.c_str(), print_event, nullptr);
	if (err) {
		std::fprintf(stderr, "svilo-driver: the core did not start: %s"
			     " (%d)\n", std::strerror(err), err);
		return 2;
	}

	std::string line;
	while (std::getline(std::cin, line)) {
		if (line.empty())
			continue;
		/* A full queue is back-pressure, not a refusal: wait for the
		 * core to catch up rather than lose the command. */
		while ((err = svilo_command(line.c_str())) == EAGAIN)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		if (err)
			std::fprintf(stderr, "svilo-driver: command refused: %s"
				     " (%d)\n", std::strerror(err), err);
	}

	svilo_stop();
	return 0;
}
