// SIP messages written by hand to a core in this process: a connected
// UDP or TCP socket on 127.0.0.1 that sends a text and reads the answers
// that come back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

class SipWire {
public:
	using ms = std::chrono::milliseconds;

	SipWire(bool tcp, int port) : tcp_(tcp)
	{
		fd_ = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
		struct sockaddr_in local = {}, core = {};
		local.sin_family = core.sin_family = AF_INET;
		local.sin_addr.s_addr = core.sin_addr.s_addr =
			htonl(INADDR_LOOPBACK);
		core.sin_port = htons((uint16_t)port);
		if (!tcp)
			(void)bind(fd_, (struct sockaddr *)&local, sizeof(local));
		ok_ = connect(fd_, (struct sockaddr *)&core, sizeof(core)) == 0;
		socklen_t len = sizeof(local);
		(void)getsockname(fd_, (struct sockaddr *)&local, &len);
		local_ = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
	}
	~SipWire() { close(fd_); }
	SipWire(const SipWire &) = delete;
	SipWire &operator=(const SipWire &) = delete;

	bool ok() const { return ok_; }
	/* "127.0.0.1:<port>" of this end. */
	const std::string &local() const { return local_; }

	bool send_text(const std::string &text)
	{
		return ::send(fd_, text.data(), text.size(), 0) ==
		       (ssize_t)text.size();
	}

	/* The status code of the next response that is not 100 (0 when
	 * none came in time); the response's text in *text. */
	int next_answer(std::string *text, ms timeout = ms(3000))
	{
		std::string msg;
		while (next_message(&msg, timeout)) {
			const int code = std::atoi(msg.c_str() + 8);
			if (msg.rfind("SIP/2.0 ", 0) == 0 && code != 100) {
				*text = msg;
				return code;
			}
		}
		return 0;
	}

	/* The head (start line and header fields, up to the empty line)
	 * of the next message that comes within timeout, request or
	 * response; false when none came. */
	bool next_message(std::string *head, ms timeout)
	{
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		for (;;) {
			const size_t end = buf_.find("\r\n\r\n");
			if (end != std::string::npos) {
				*head = buf_.substr(0, end + 4);
				buf_.erase(0, end + 4);
				/* The rest of a datagram is the body. */
				if (!tcp_) {
					body_ = buf_;
					buf_.clear();
				}
				return true;
			}
			const auto left = std::chrono::duration_cast<ms>(
				deadline - std::chrono::steady_clock::now());
			struct pollfd pfd = {fd_, POLLIN, 0};
			if (left.count() <= 0 ||
			    poll(&pfd, 1, (int)left.count()) <= 0)
				return false;
			char chunk[4096];
			const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
			if (n <= 0)
				return false;
			/* A datagram holds one whole message. */
			if (!tcp_)
				buf_.clear();
			buf_.append(chunk, (size_t)n);
		}
	}

	/* Over UDP, the body of the message that next_message gave last. */
	const std::string &body() const { return body_; }

private:
	int fd_ = -1;
	bool tcp_;
	bool ok_ = false;
	std::string local_;
	std::string buf_;
	std::string body_;
};

inline void replace_all(std::string &s, const std::string &from,
			const std::string &to)
{
	for (size_t at = s.find(from); at != std::string::npos;
	     at = s.find(from, at + to.size()))
		s.replace(at, from.size(), to);
}
