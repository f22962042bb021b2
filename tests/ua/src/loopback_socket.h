// Sockets of the tests' own servers on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

/* A socket of type (SOCK_STREAM, listening, or SOCK_DGRAM) bound to
 * 127.0.0.1 at port want, or at a port of the system's choice with 0,
 * written to *port; -1 when that fails. */
inline int loopback_socket(int type, int *port, uint16_t want = 0)
{
	const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
	struct sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sin.sin_port = htons(want);
	socklen_t len = sizeof(sin);
	if (fd < 0 || bind(fd, (struct sockaddr *)&sin, len) ||
	    (type == SOCK_STREAM && listen(fd, 4)) ||
	    getsockname(fd, (struct sockaddr *)&sin, &len)) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	*port = ntohs(sin.sin_port);
	return fd;
}

/* Whether fd has something to read within timeout_ms. */
inline bool readable(int fd, int timeout_ms)
{
	struct pollfd p = {fd, POLLIN, 0};
	return poll(&p, 1, timeout_ms) == 1;
}

/* A server's socket on 127.0.0.1, served by a thread of its own. */
class LoopbackServer {
public:
	LoopbackServer(const LoopbackServer &) = delete;
	LoopbackServer &operator=(const LoopbackServer &) = delete;

	bool ready() const { return port_ > 0; }
	int port() const { return port_; }

protected:
	LoopbackServer() = default;
	~LoopbackServer() { stop(); }

	/* Binds a socket of type (see loopback_socket; at port want, any
	 * with 0) and runs serve on the thread until stop. */
	void start(int type, std::function<void()> serve, uint16_t want = 0)
	{
		fd_ = loopback_socket(type, &port_, want);
		if (fd_ >= 0)
			thread_ = std::thread(std::move(serve));
	}

	/* Ends the thread and closes the socket: before anything that the
	 * thread uses goes. */
	void stop()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		if (fd_ >= 0)
			close(fd_);
		fd_ = -1;
	}

	bool stopping() const { return stop_; }
	int fd() const { return fd_; }

private:
	int fd_ = -1;
	int port_ = 0;
	std::atomic<bool> stop_{false};
	std::thread thread_;
};
