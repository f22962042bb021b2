// svilo-driver: runs the core headless. It starts the core with the start
// options read from a file, sends every line of standard input as one
// command (a NUL byte ends a command too), prints every event as one JSON
// line on standard output, and stops the core at the end of the input. A
// command longer than a few MiB is not sent: it is answered at once with
// the error "too_large", under its id when its head holds one.
//
//   svilo-driver [start-options.json] < commands.jsonl
#include "commandlines.h"
#include "svilo.h"
#include "svilo_command_id.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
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

void send_command(const std::string &line)
{
	int err;
	/* A full queue is back-pressure, not a refusal: wait for the core
	 * to catch up rather than lose the command. */
	while ((err = svilo_command(line.c_str())) == EAGAIN)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	if (err)
		std::fprintf(stderr, "svilo-driver: command refused: %s (%d)\n",
			     std::strerror(err), err);
}

/* The answer to a command too long to be sent, as the core answers a
 * command it refuses. */
void refuse_too_long(const std::string &head, size_t max)
{
	const uint64_t id = svilo_command_id(head.data(), head.size());
	std::fprintf(stderr, "svilo-driver: command %" PRIu64 " not sent:"
		     " longer than %zu bytes\n", id, max);
	char result[160];
	std::snprintf(result, sizeof(result),
		      "{\"ev\":\"result\",\"id\":%" PRIu64 ",\"ok\":false,"
		      "\"error\":\"too_large\",\"message\":\"%s\"}", id,
		      std::strerror(EMSGSIZE));
	print_event(result, nullptr);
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

	command_lines lines;
	lines.command = send_command;
	lines.too_long = [max = lines.max](const std::string &head) {
		refuse_too_long(head, max);
	};
	err = command_lines_read(0, lines);
	if (err)
		std::fprintf(stderr, "svilo-driver: standard input: %s\n",
			     std::strerror(err));

	svilo_stop();
	return 0;
}
