// A real SIP peer for tests: Debian's sipp running one scenario file of
// tests/sip on 127.0.0.1, its messages logged to a file that the test
// reads back.
#pragma once

#include "test_dirs.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/* A UDP port on 127.0.0.1 that was free a moment ago. */
int free_udp_port();

/* Holds a port that is not one of free_udp_port's (for a test that sends
 * to or binds a given port) for the rest of the process, waiting up to
 * timeout while another test process holds it; false when it could not. */
bool hold_udp_port(int port, std::chrono::milliseconds timeout);

/* Starts args[0] (found on PATH) with its standard output and error
 * written to the file log, in a process group of its own when own_group;
 * its process id, or -1. */
pid_t spawn_logged(const std::vector<std::string> &args,
		   const std::string &log, bool own_group = false);

struct SippMsg {
	bool received;        /* by sipp */
	double t;             /* seconds of the day */
	std::string text;

	std::string first_line() const;
	/* The value of the first header of that name ("" when none). */
	std::string header(const std::string &name) const;
	std::vector<std::string> headers(const std::string &name) const;
	bool is_request(const std::string &method) const;
	bool is_response(int code) const;
	/* The same for a message and its retransmissions, and for no other
	 * message: its direction, first line, top Via and CSeq. */
	std::string transaction() const;
};

/* What sipp received, by method: the waits' usual conditions. */
bool got_invite(const SippMsg &m);
bool got_ack(const SippMsg &m);
bool got_bye(const SippMsg &m);
bool got_refer(const SippMsg &m);
bool got_notify(const SippMsg &m);

class Sipp {
public:
	/* Runs tests/sip/<scenario> (or the scenario file at an absolute
	 * path) as a server on port, or as a client towards remote when one
	 * is given. extra: more sipp arguments. */
	Sipp(const std::string &scenario, int port,
	     const std::vector<std::string> &extra = {},
	     const std::string &remote = "");
	~Sipp();
	Sipp(const Sipp &) = delete;
	Sipp &operator=(const Sipp &) = delete;

	int port() const { return port_; }
	bool running() const { return pid_ > 0; }

	/* Waits until sipp ended; its exit code, -1 on timeout. */
	int wait(std::chrono::milliseconds timeout);
	void kill();

	/* Every message sipp sent or received so far. */
	std::vector<SippMsg> messages() const;
	/* The messages that satisfy pred, each transaction once, waiting
	 * until there are n. A message sent again (its answer late, as UDP
	 * retransmits on a loaded machine) is the same message. */
	std::vector<SippMsg> wait_messages(
		const std::function<bool(const SippMsg &)> &pred, size_t n,
		std::chrono::milliseconds timeout) const;
	std::string output() const;

private:
	TempDir dir_;
	int port_;
	pid_t pid_ = -1;
	int status_ = -1;
};

bool sipp_got_register(const SippMsg &m);

/* A parameter of a digest header: name="value" or name=value. */
std::string digest_param(const std::string &hdr, const std::string &name);
/* Lowercase hex of a digest (EVP_md5(), EVP_sha256()) of text. */
std::string hex_digest(const struct evp_md_st *md, const std::string &text);
/* The response that an Authorization header for method must carry with
 * user "alice", realm "svilo.test" and password "secret" (qop=auth). */
std::string expected_response(const struct evp_md_st *md,
			      const std::string &hdr,
			      const std::string &method);
