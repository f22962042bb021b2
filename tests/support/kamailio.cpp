/*
 * Runs a Kamailio SIP server on a loopback port for a test, with the given users in its text
 * database. start() picks a port, writes the tables and the configuration, spawns the server and
 * probes it with OPTIONS requests until one is answered with 200. The port must be chosen first,
 * because the configuration and the probe both use it. stop() ends the whole process group and
 * clears the pid, after which start() may be called again.
 */
#include "kamailio.h"
#include "sipp.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const schema_dir = "/usr/share/kamailio/dbtext/kamailio";

/* The db_text tables that the modules of the configuration open. */
const char *const tables[] = {
	"version", "subscriber", "location", "presentity", "active_watchers",
	"watchers", "pua", "xcap",
};

void replace_all(std::string &text, const std::string &from,
		 const std::string &to)
{
	// The search goes on after the inserted text, so a replacement that contains the searched text
	// is not replaced again.
	for (size_t at = text.find(from); at != std::string::npos;
	     at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
}

} // namespace

Kamailio::Kamailio(std::vector<KamailioUser> users) : users_(std::move(users))
{
}

Kamailio::~Kamailio()
{
	stop();
}

std::string Kamailio::proxy() const
{
	return "sip:127.0.0.1:" + std::to_string(port_);
}

std::string Kamailio::aor(const std::string &user)
{
	return "sip:" + user + "@127.0.0.1";
}

std::string Kamailio::config() const
{
	return read_text_file(dir_.file("kamailio.cfg"));
}

std::string Kamailio::log() const
{
	return read_text_file(dir_.file("kamailio.log"));
}

std::string Kamailio::make_config(int port, const std::string &db_dir,
				  int debug)
{
	std::string text = read_text_file(std::string(SVILO_TEST_SOURCE_DIR) +
					  "/support/kamailio.cfg.in");
	replace_all(text, "@PORT@", std::to_string(port));
	replace_all(text, "@DBDIR@", db_dir);
	replace_all(text, "@DEBUG@", std::to_string(debug));
	return text;
}

bool Kamailio::write_run_dir() const
{
	namespace fs = std::filesystem;
	const std::string db = dir_.file("db");
	std::error_code ec;
	fs::create_directories(db, ec);
	if (ec)
		return false;
	for (const char *t : tables) {
		// Fresh copies replace those of an earlier start, so rows the server wrote in a former run
		// do not carry over.
		fs::copy_file(fs::path(schema_dir) / t, fs::path(db) / t,
			      fs::copy_options::overwrite_existing, ec);
		if (ec)
			return false;
	}
	/* db_text rows: the columns of the header line, ':' separated. */
	std::string subscribers = read_text_file(db + "/subscriber");
	int id = 1;
	for (const KamailioUser &u : users_) {
		const std::string realm = "127.0.0.1";
		// The first digest is MD5 over name, realm and password joined by colons; the second takes
		// "name@realm" as the name. The realm must match the one used in the server's challenge,
		// or logins fail.
		const std::string ha1 = hex_digest(
			EVP_md5(), u.name + ":" + realm + ":" + u.password);
		const std::string ha1b = hex_digest(
			EVP_md5(), u.name + "@" + realm + ":" + realm + ":" +
					   u.password);
		subscribers += std::to_string(id++) + ":" + u.name + ":" +
			       realm + ":" + u.password + ":" + ha1 + ":" +
			       ha1b + "\n";
	}
	const std::string cfg = make_config(port_, db);
	// An empty configuration, as from a template that could not be read, counts as a failure
	// before anything is written.
	return !cfg.empty() && write_text_file(db + "/subscriber", subscribers) &&
	       write_text_file(dir_.file("kamailio.cfg"), cfg);
}

int Kamailio::start(std::chrono::milliseconds timeout)
{
	if (pid_ > 0)
		return EALREADY;
	port_ = free_udp_port();
	if (port_ < 0)
		return EADDRINUSE;
	if (!write_run_dir())
		return EIO;

	// The server stays in the foreground with -DD, so the spawned pid is the one to wait for, and
	// -E sends its log to standard error.
	std::vector<std::string> args = {
		"kamailio", "-f", dir_.file("kamailio.cfg"), "-DD", "-E",
		"-m", "32", "-M", "8", "-Y", dir_.path(), "-P",
		dir_.file("kamailio.pid"), "-w", dir_.path(),
	};
	/* Its own process group: stop() ends the children with it. */
	pid_ = spawn_logged(args, dir_.file("kamailio.log"), true);
	if (pid_ < 0)
		return ENOENT;

	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (std::chrono::steady_clock::now() < deadline) {
		// Checked before each probe, so a server that dies on its configuration is reported at
		// once and not after the timeout. The reaped pid is cleared, as it may be given to another
		// process.
		if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
			pid_ = -1;
			return ECHILD;
		}
		// No sleep is needed between attempts while the server is silent, as the probe itself
		// waits up to 200 ms for an answer.
		if (answers_options())
			return 0;
	}
	stop();
	return ETIMEDOUT;
}

bool Kamailio::answers_options() const
{
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	struct sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sin.sin_port = htons((uint16_t)port_);

	// The port is left at 0 so that the system picks one. getsockname then reads it back for the
	// Via and From headers.
	struct sockaddr_in me = {};
	socklen_t len = sizeof(me);
	me.sin_family = AF_INET;
	me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	(void)bind(fd, (struct sockaddr *)&me, sizeof(me));
	(void)getsockname(fd, (struct sockaddr *)&me, &len);
	const std::string from = "127.0.0.1:" +
				 std::to_string(ntohs(me.sin_port));
	const std::string req =
		"OPTIONS sip:127.0.0.1:" + std::to_string(port_) +
		" SIP/2.0\r\n"
		"Via: SIP/2.0/UDP " + from + ";branch=z9hG4bK-probe" +
		std::to_string(ntohs(me.sin_port)) + ";rport\r\n"
		"Max-Forwards: 70\r\n"
		"From: <sip:probe@" + from + ">;tag=probe\r\n"
		"To: <sip:127.0.0.1:" + std::to_string(port_) + ">\r\n"
		"Call-ID: probe-" + from + "\r\n"
		"CSeq: 1 OPTIONS\r\n"
		"Content-Length: 0\r\n\r\n";
	(void)sendto(fd, req.data(), req.size(), 0, (struct sockaddr *)&sin,
		     sizeof(sin));
	struct pollfd p = {fd, POLLIN, 0};
	bool ok = false;
	if (poll(&p, 1, 200) == 1) {
		char buf[2048];
		const ssize_t n = recv(fd, buf, sizeof(buf) - 1, 0);
		// The compared part is 12 bytes long, up to the space after the code, so only a 200 answer
		// passes and a 404 or 503 does not.
		ok = n > 12 && std::string(buf, 12) == "SIP/2.0 200 ";
	}
	close(fd);
	return ok;
}

void Kamailio::stop()
{
	// This guard matters for the negated pid below: with -1 the signal would go to process 1, and
	// with 0 to the test's own group.
	if (pid_ <= 0)
		return;
	::kill(-pid_, SIGTERM);
	// About 5 seconds, 500 polls of 10 ms, are given for a clean exit before the group is killed.
	for (int i = 0; i < 500; i++) {
		if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
			pid_ = -1;
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	if (pid_ > 0) {
		::kill(-pid_, SIGKILL);
		(void)waitpid(pid_, nullptr, 0);
		pid_ = -1;
	}
}
