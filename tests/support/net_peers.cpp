// Peers of the network diagnostics: coturn run as a process, a STUN
// responder of the older kind and a one-status HTTPS server.
#include "net_peers.h"
#include "sipp.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t STUN_COOKIE = 0x2112A442;

struct sockaddr_in loopback(int port)
{
	struct sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sin.sin_port = htons((uint16_t)port);
	return sin;
}

bool readable(int fd, int timeout_ms)
{
	struct pollfd p = {fd, POLLIN, 0};
	// A timeout and a failed poll both come back as false, so callers simply go round their loop
	// again.
	return poll(&p, 1, timeout_ms) == 1;
}

void put16(uint8_t *p, uint16_t v)
{
	// STUN fields travel most significant byte first: 0x0101 is stored as 01 01, and a length of
	// 12 as 00 0c.
	p[0] = (uint8_t)(v >> 8);
	p[1] = (uint8_t)v;
}

void put32(uint8_t *p, uint32_t v)
{
	put16(p, (uint16_t)(v >> 16));
	put16(p + 2, (uint16_t)v);
}

// Polls for the exit 500 times, 10 ms apart, so a process has about 5 s after SIGTERM before
// SIGKILL. The last waitpid blocks, which leaves no zombie behind. The guard matters because
// kill() with 0 or -1 would signal a whole group or every process it may reach.
void end_process(pid_t pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	for (int i = 0; i < 500; i++) {
		if (waitpid(pid, nullptr, WNOHANG) == pid)
			return;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	(void)waitpid(pid, nullptr, 0);
}

} // namespace

bool stun_answers(int port, int timeout_ms)
{
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	uint8_t req[20] = {};
	// Bytes 2 and 3, the message length, stay zero because the request has no attributes; bytes 8
	// to 19 are the transaction ID.
	put16(req, 0x0001);
	put32(req + 4, STUN_COOKIE);
	for (int i = 8; i < 20; i++)
		req[i] = (uint8_t)rand();
	const struct sockaddr_in dst = loopback(port);
	bool ok = false;
	const auto end = std::chrono::steady_clock::now() +
			 std::chrono::milliseconds(timeout_ms);
	// The request is sent again on each round, since a datagram sent before the server has bound
	// its port is lost.
	while (!ok && std::chrono::steady_clock::now() < end) {
		(void)sendto(fd, req, sizeof(req), 0,
			     (const struct sockaddr *)&dst, sizeof(dst));
		uint8_t buf[512];
		if (readable(fd, 100) && recv(fd, buf, sizeof(buf), 0) >= 20)
			ok = buf[0] == 0x01 && buf[1] == 0x01;
	}
	close(fd);
	return ok;
}

Coturn::Coturn(int port)
{
	pid_ = spawn_logged({"turnserver", "-n", "--listening-ip=127.0.0.1",
			     "--listening-port=" + std::to_string(port),
			     "--stun-only", "--no-cli", "--no-tls", "--no-dtls",
			     "--no-rfc5780", "--log-file=stdout", "--simple-log",
			     "--pidfile=" + dir_.file("pid"),
			     "--userdb=" + dir_.file("db")},
			    dir_.file("output.log"));
	// Blocks for up to about 10 s until the server answers. If it never does, pid_ is still kept,
	// so the destructor ends the process.
	ready_ = pid_ > 0 && stun_answers(port, 10000);
}

Coturn::~Coturn()
{
	end_process(pid_);
}

MappedOnlyStun::MappedOnlyStun(int port)
{
	fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	const struct sockaddr_in sin = loopback(port);
	// The thread starts only once the port is bound; otherwise it stays unjoinable, which the
	// destructor checks.
	if (fd_ >= 0 &&
	    bind(fd_, (const struct sockaddr *)&sin, sizeof(sin)) == 0)
		thread_ = std::thread([this] { run(); });
}

MappedOnlyStun::~MappedOnlyStun()
{
	// The thread must be joined before fd_ is closed, as run() still polls it; it sees stop_
	// within about 50 ms when idle.
	stop_ = true;
	if (thread_.joinable())
		thread_.join();
	if (fd_ >= 0)
		close(fd_);
}

/* Answers each Binding request with a success response that carries the
 * sender's address as MAPPED-ADDRESS, and nothing else. */
void MappedOnlyStun::run()
{
	while (!stop_) {
		if (!readable(fd_, 50))
			continue;
		uint8_t req[512];
		struct sockaddr_in src = {};
		socklen_t slen = sizeof(src);
		const ssize_t n = recvfrom(fd_, req, sizeof(req), 0,
					   (struct sockaddr *)&src, &slen);
		if (n < 20 || req[0] != 0x00 || req[1] != 0x01)
			continue;
		uint8_t resp[32] = {};
		put16(resp, 0x0101);
		// 12 is the 4-byte attribute header plus its 8-byte value; with the 20-byte header that
		// fills the 32 bytes of resp.
		put16(resp + 2, 12);
		memcpy(resp + 4, req + 4, 16); /* cookie and transaction */
		put16(resp + 20, 0x0001);
		put16(resp + 22, 8);
		resp[25] = 0x01; /* IPv4 */
		memcpy(resp + 26, &src.sin_port, 2);
		memcpy(resp + 28, &src.sin_addr, 4);
		(void)sendto(fd_, resp, sizeof(resp), 0,
			     (const struct sockaddr *)&src, slen);
	}
}

HttpsStatusPeer::HttpsStatusPeer(int port, int status) : status_(status)
{
	const std::string key = dir_.file("key.pem"), cert = dir_.file("cert.pem");
	const std::string cmd =
		"openssl req -x509 -newkey ec -pkeyopt "
		"ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
		"-addext subjectAltName=IP:127.0.0.1 "
		"-days 1 -keyout " + key + " -out " + cert + " 2>/dev/null";
	// Returning here leaves ctx_ null, so ready() is false and no thread runs.
	if (system(cmd.c_str()) != 0)
		return;
	SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
	if (!ctx || SSL_CTX_use_certificate_file(ctx, cert.c_str(),
						 SSL_FILETYPE_PEM) != 1 ||
	    SSL_CTX_use_PrivateKey_file(ctx, key.c_str(),
					SSL_FILETYPE_PEM) != 1) {
		SSL_CTX_free(ctx);
		return;
	}
	ctx_ = ctx;

	fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	const int on = 1;
	(void)setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	const struct sockaddr_in sin = loopback(port);
	if (fd_ < 0 ||
	    bind(fd_, (const struct sockaddr *)&sin, sizeof(sin)) != 0 ||
	    listen(fd_, 4) != 0) {
		if (fd_ >= 0)
			close(fd_);
		// Makes ready() false although ctx_ is set, and keeps the destructor from closing the
		// descriptor twice.
		fd_ = -1;
		return;
	}
	thread_ = std::thread([this] { run(); });
}

HttpsStatusPeer::~HttpsStatusPeer()
{
	stop_ = true;
	if (thread_.joinable())
		thread_.join();
	if (fd_ >= 0)
		close(fd_);
	// Freed only after the join, because serve() creates its sessions from this context.
	SSL_CTX_free(ctx_);
}

std::string HttpsStatusPeer::request() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return request_;
}

void HttpsStatusPeer::run()
{
	while (!stop_) {
		if (!readable(fd_, 50))
			continue;
		const int conn = accept(fd_, nullptr, nullptr);
		if (conn >= 0) {
			serve(conn);
			close(conn);
		}
	}
}

void HttpsStatusPeer::serve(int conn)
{
	SSL *ssl = SSL_new(ctx_);
	SSL_set_fd(ssl, conn);
	std::string got;
	if (SSL_accept(ssl) == 1) {
		char buf[2048];
		// Searches all the text gathered so far, so a blank line split between two reads is still
		// found.
		while (got.find("\r\n\r\n") == std::string::npos) {
			const int n = SSL_read(ssl, buf, sizeof(buf));
			if (n <= 0)
				break;
			got.append(buf, (size_t)n);
		}
		const std::string resp =
			"HTTP/1.1 " + std::to_string(status_) +
			" Status\r\nContent-Length: 0\r\n"
			"Connection: close\r\n\r\n";
		(void)SSL_write(ssl, resp.data(), (int)resp.size());
		SSL_shutdown(ssl);
	}
	// This does not close conn, which run() does afterwards.
	SSL_free(ssl);
	std::lock_guard<std::mutex> lk(lock_);
	// Keeps the first request's head, with the line end of its last header but without the blank
	// line. After a failed handshake got is empty, so request_ stays empty and a later connection
	// can fill it.
	if (request_.empty())
		request_ = got.substr(0, got.find("\r\n\r\n") + 2);
}
