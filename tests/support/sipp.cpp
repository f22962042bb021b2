#include "sipp.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

/* Holds a lock on the port's own file for the rest of the process, so
 * that test processes running side by side never hand out the same port:
 * a bind check alone leaves a window between the check and the peer's
 * own bind. The kernel drops the lock when the process ends. */
static bool reserve_port(int port)
{
	static const std::string dir = [] {
		const char *tmp = getenv("TMPDIR");
		std::string d = std::string(tmp && *tmp ? tmp : "/tmp") +
				"/svilo-test-ports";
		mkdir(d.c_str(), 0777);
		return d;
	}();
	const std::string file = dir + "/" + std::to_string(port);
	const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return true; /* no lock possible here: rely on the bind check */
	if (flock(fd, LOCK_EX | LOCK_NB) == 0)
		return true; /* kept open: the lock lasts until exit */
	close(fd);
	return false;
}

bool hold_udp_port(int port, std::chrono::milliseconds timeout)
{
	static std::mutex lock;
	static std::set<int> held;
	std::lock_guard<std::mutex> lk(lock);
	if (held.count(port))
		return true;
	const auto end = std::chrono::steady_clock::now() + timeout;
	while (!reserve_port(port)) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	held.insert(port);
	return true;
}

int free_udp_port()
{
	/* Ports above the kernel's ephemeral range (32768-60999) and the
	 * engine's RTP range (up to 49152): a port handed to a peer is then
	 * not taken by another test's own sockets before the peer binds it.
	 * Each process starts at its own place in the range and moves on in
	 * steps of four, leaving room for a peer's RTCP and video ports; the
	 * four are reserved together. */
	static const int first = 61000, count = 4500, step = 4;
	static int next = (int)(getpid() * 7919u % count) / step * step;

	for (int tries = 0; tries < count / step; tries++) {
		const int port = first + next;
		next = (next + step) % count;

		const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return -1;
		struct sockaddr_in sin = {};
		sin.sin_family = AF_INET;
		sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		sin.sin_port = htons((uint16_t)port);
		const bool ok = !bind(fd, (struct sockaddr *)&sin, sizeof(sin));
		close(fd);
		if (ok && reserve_port(port))
			return port;
	}
	return -1;
}

namespace {

/* Whether a UDP or TCP socket is bound to that port, as the kernel's
 * tables say. A bind of our own to find out would hold the port for a
 * moment, and a peer binding it in that moment fails. */
bool port_bound(int port)
{
	for (const char *name : {"/proc/net/udp", "/proc/net/tcp"}) {
		std::ifstream table(name);
		std::string line;
		std::getline(table, line); /* the heading */
		while (std::getline(table, line)) {
			std::istringstream fields(line);
			std::string slot, local;
			fields >> slot >> local;
			const size_t colon = local.rfind(':');
			if (colon != std::string::npos &&
			    std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
				return true;
		}
	}
	return false;
}

std::string lower(std::string s)
{
	for (char &c : s)
		c = (char)tolower((unsigned char)c);
	return s;
}

/* "2026-12-12 05:52:15.672462" at the end of a separator line. */
double parse_time(const std::string &line)
{
	const size_t colon = line.find(':');
	if (colon == std::string::npos || colon < 2)
		return 0;
	const std::string hms = line.substr(colon - 2);
	int h = 0, m = 0;
	double s = 0;
	if (sscanf(hms.c_str(), "%d:%d:%lf", &h, &m, &s) != 3)
		return 0;
	return h * 3600 + m * 60 + s;
}

} // namespace

std::string SippMsg::first_line() const
{
	return text.substr(0, text.find_first_of("\r\n"));
}

std::vector<std::string> SippMsg::headers(const std::string &name) const
{
	std::vector<std::string> out;
	std::istringstream in(text);
	std::string line;
	const std::string want = lower(name) + ":";
	while (std::getline(in, line)) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			break;
		if (lower(line.substr(0, want.size())) != want)
			continue;
		std::string v = line.substr(want.size());
		v.erase(0, v.find_first_not_of(" \t"));
		out.push_back(v);
	}
	return out;
}

std::string SippMsg::header(const std::string &name) const
{
	const auto v = headers(name);
	return v.empty() ? "" : v.front();
}

bool SippMsg::is_request(const std::string &method) const
{
	return first_line().rfind(method + " ", 0) == 0;
}

std::string SippMsg::transaction() const
{
	return (received ? "<" : ">") + first_line() + "|" + header("Via") +
	       "|" + header("CSeq");
}

bool got_invite(const SippMsg &m) { return m.received && m.is_request("INVITE"); }
bool got_ack(const SippMsg &m) { return m.received && m.is_request("ACK"); }
bool got_bye(const SippMsg &m) { return m.received && m.is_request("BYE"); }
bool got_refer(const SippMsg &m) { return m.received && m.is_request("REFER"); }
bool got_notify(const SippMsg &m) { return m.received && m.is_request("NOTIFY"); }

bool SippMsg::is_response(int code) const
{
	return first_line().rfind("SIP/2.0 " + std::to_string(code), 0) == 0;
}

pid_t spawn_logged(const std::vector<std::string> &args,
		   const std::string &log, bool own_group)
{
	std::vector<std::string> copy = args;
	std::vector<char *> argv;
	for (auto &a : copy)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 1, log.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&fa, 1, 2);
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	if (own_group) {
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
		posix_spawnattr_setpgroup(&attr, 0);
	}
	pid_t pid = -1;
	if (copy.empty() || posix_spawnp(&pid, argv[0], &fa, &attr,
					 argv.data(), environ))
		pid = -1;
	posix_spawnattr_destroy(&attr);
	posix_spawn_file_actions_destroy(&fa);
	return pid;
}

bool sipp_got_register(const SippMsg &m)
{
	return m.received && m.is_request("REGISTER");
}

Sipp::Sipp(const std::string &scenario, int port,
	   const std::vector<std::string> &extra, const std::string &remote)
	: port_(port)
{
	std::vector<std::string> args = {
		"sipp", "-sf", scenario[0] == '/' ? scenario
			: std::string(SVILO_TEST_SOURCE_DIR) + "/sip/" + scenario,
		"-i", "127.0.0.1", "-p", std::to_string(port), "-bind_local",
		"-nostdin", "-trace_msg", "-message_file",
		dir_.file("messages.log"), "-trace_err", "-error_file",
		dir_.file("errors.log"), "-timeout", "120s",
		/* A message that the scenario does not expect where it stands
		 * ends the call as failed: a scenario never passes while the
		 * peer under test misbehaves. A scenario whose peer may resend
		 * an answer on a loaded machine names its transactions, so
		 * that sipp knows the answer again. */
		"-default_behaviors", "all",
	};
	if (!remote.empty())
		args.push_back(remote);
	args.insert(args.end(), extra.begin(), extra.end());

	pid_ = spawn_logged(args, dir_.file("output.log"));

	/* sipp is ready once it has bound its port (a loaded machine may
	 * take seconds to start it); one that ended will never be. */
	const auto deadline = std::chrono::steady_clock::now() +
			      std::chrono::seconds(60);
	while (pid_ > 0 && !port_bound(port) &&
	       std::chrono::steady_clock::now() < deadline &&
	       wait(std::chrono::milliseconds(0)) == -1)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Sipp::~Sipp()
{
	kill();
}

int Sipp::wait(std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (pid_ > 0) {
		int st = 0;
		const pid_t r = waitpid(pid_, &st, WNOHANG);
		if (r == pid_) {
			pid_ = -1;
			status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
			break;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return status_;
}

void Sipp::kill()
{
	if (pid_ <= 0)
		return;
	::kill(pid_, SIGTERM);
	if (wait(std::chrono::seconds(5)) == -1 && pid_ > 0) {
		::kill(pid_, SIGKILL);
		(void)waitpid(pid_, nullptr, 0);
		pid_ = -1;
	}
}

namespace {

/* Whether a logged message is all there: its headers ended by the blank
 * line and its body as long as its Content-Length. sipp may still be
 * writing the newest one while the log is read. */
bool whole(const SippMsg &m)
{
	size_t end = m.text.find("\n\r\n");
	size_t skip = 3;
	if (end == std::string::npos) {
		end = m.text.find("\n\n");
		skip = 2;
	}
	if (end == std::string::npos)
		return false;
	const std::string length = m.header("Content-Length");
	const size_t want = length.empty() ? 0 : std::stoul(length);
	return m.text.size() - (end + skip) >= want;
}

} // namespace

std::vector<SippMsg> Sipp::messages() const
{
	std::vector<SippMsg> out;
	std::istringstream in(read_text_file(dir_.file("messages.log")));
	std::string line;
	SippMsg *cur = nullptr;
	double t = 0;
	bool body = false;
	while (std::getline(in, line)) {
		if (line.rfind("-----------", 0) == 0) {
			t = parse_time(line);
			cur = nullptr;
			continue;
		}
		const bool rx = line.find("message received") !=
				std::string::npos;
		const bool tx = line.find("message sent") != std::string::npos;
		if (!cur && (rx || tx) && line.find("UDP") == 0) {
			out.push_back({rx, t, ""});
			cur = &out.back();
			body = false;
			continue;
		}
		if (!cur)
			continue;
		if (!body && line.empty()) {
			body = true; /* the blank line after the banner */
			continue;
		}
		cur->text += line + "\n";
	}
	if (!out.empty() && !whole(out.back()))
		out.pop_back();
	return out;
}

std::vector<SippMsg> Sipp::wait_messages(
	const std::function<bool(const SippMsg &)> &pred, size_t n,
	std::chrono::milliseconds timeout) const
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		std::vector<SippMsg> got;
		std::set<std::string> seen;
		for (const auto &m : messages())
			if (pred(m) && seen.insert(m.transaction()).second)
				got.push_back(m);
		if (got.size() >= n ||
		    std::chrono::steady_clock::now() > deadline)
			return got;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

std::string Sipp::output() const
{
	return read_text_file(dir_.file("output.log")) +
	       read_text_file(dir_.file("errors.log"));
}

std::string digest_param(const std::string &hdr, const std::string &name)
{
	const std::string text = "," + hdr;
	for (size_t at = 0; (at = text.find(name + "=", at)) !=
			    std::string::npos; at += name.size()) {
		const size_t before = text.find_last_not_of(" \t", at - 1);
		if (before == std::string::npos || text[before] != ',')
			continue;
		size_t v = at + name.size() + 1;
		if (v < text.size() && text[v] == '"')
			return text.substr(v + 1, text.find('"', v + 1) - v - 1);
		return text.substr(v, text.find(',', v) - v);
	}
	return "";
}

std::string hex_digest(const struct evp_md_st *md, const std::string &text)
{
	unsigned char out[EVP_MAX_MD_SIZE];
	unsigned int len = 0;
	EVP_Digest(text.data(), text.size(), out, &len, md, nullptr);
	static const char hex[] = "0123456789abcdef";
	std::string s;
	for (unsigned i = 0; i < len; i++) {
		s += hex[out[i] >> 4];
		s += hex[out[i] & 15];
	}
	return s;
}

std::string expected_response(const struct evp_md_st *md,
			      const std::string &hdr,
			      const std::string &method)
{
	const std::string ha1 = hex_digest(md, "alice:svilo.test:secret");
	const std::string ha2 = hex_digest(md, method + ":" +
					   digest_param(hdr, "uri"));
	return hex_digest(md, ha1 + ":" + digest_param(hdr, "nonce") + ":" +
			  digest_param(hdr, "nc") + ":" +
			  digest_param(hdr, "cnonce") + ":auth:" + ha2);
}
