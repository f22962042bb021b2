// A real SIP server for tests: Debian's Kamailio on 127.0.0.1, started in
// the foreground with a configuration generated from kamailio.cfg.in and a
// run folder of its own, stopped (and its folder removed) with the object.
//
// What it plays:
// - registrar for the domain "127.0.0.1" with digest authentication
//   (realm "127.0.0.1") against the users given at start;
// - proxy between registered users: an INVITE, MESSAGE, REFER, NOTIFY or
//   OPTIONS to sip:<user>@127.0.0.1 from an authenticated user goes to the
//   user's registered contact ("404" when none);
// - dialog-event presence server: SUBSCRIBE with "Event: dialog" to
//   sip:<user>@127.0.0.1 (authenticated) gets dialog-info NOTIFYs that
//   follow the calls this server relays for that user (trying, early,
//   confirmed, terminated).
//
// A core's line uses it with
//   {"uri":"sip:alice@127.0.0.1","proxy":kamailio.proxy(),
//    "auth_user":"alice","password":"secret"}
// and reaches another line as sip:bob@127.0.0.1.
//
// Usage:
//   Kamailio k({{"alice", "secret"}, {"bob", "secret"}});
//   ASSERT_EQ(0, k.start());   // answers OPTIONS when this returns 0
//   ... k.port(), k.proxy() ...
//   k.stop();                  // also done by the destructor
//
// The port is reserved with free_udp_port (sipp.h), so tests that run side
// by side never share it. log() returns what Kamailio wrote (its log goes
// to standard error, captured in the run folder) for failure messages.
//
// Without this class (a shell script starting a server for demo lines):
// copy the db_text tables named in kamailio.cpp from
// /usr/share/kamailio/dbtext/kamailio into a folder, append one row per
// user to its "subscriber" file ("<id>:<user>:127.0.0.1:<password>:<ha1>:
// <ha1b>", ha1 = md5("<user>:127.0.0.1:<password>"), ha1b =
// md5("<user>@127.0.0.1:127.0.0.1:<password>")), replace @PORT@, @DBDIR@
// and @DEBUG@ in kamailio.cfg.in, and run
// "kamailio -f <cfg> -DD -E -m 32 -M 8 -Y <run dir> -w <run dir>".
#pragma once

#include "test_dirs.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct KamailioUser {
	std::string name;
	std::string password;
};

class Kamailio {
public:
	explicit Kamailio(std::vector<KamailioUser> users);
	~Kamailio();
	Kamailio(const Kamailio &) = delete;
	Kamailio &operator=(const Kamailio &) = delete;

	/* Writes the run folder, starts kamailio and waits (up to timeout)
	 * until it answers an OPTIONS request: 0, or an errno code (ENOENT:
	 * no kamailio, ETIMEDOUT: no answer; the log tells why). */
	int start(std::chrono::milliseconds timeout = std::chrono::seconds(20));
	/* Ends kamailio (SIGTERM, SIGKILL after 5 s); nothing when stopped. */
	void stop();
	bool running() const { return pid_ > 0; }

	int port() const { return port_; }
	/* "sip:127.0.0.1:<port>": the outbound proxy of a line. */
	std::string proxy() const;
	/* "sip:<user>@127.0.0.1": a user's address of record. */
	static std::string aor(const std::string &user);
	/* The configuration written at start, and the log so far. */
	std::string config() const;
	std::string log() const;

	/* The configuration text for a server on port whose db_text folder
	 * is db_dir (debug: kamailio's log level, 0 to 3). */
	static std::string make_config(int port, const std::string &db_dir,
				       int debug = 1);

private:
	bool answers_options() const;
	bool write_run_dir() const;

	std::vector<KamailioUser> users_;
	TempDir dir_;
	int port_ = -1;
	pid_t pid_ = -1;
};
