// A SIP peer on a TCP port of 127.0.0.1 that the core connects to (a
// proxy, a transfer target): it takes the first connection and reads the
// stream as a SIP reader does, one message at a time framed by its
// Content-Length, so that what a message smuggles in after its own end is
// read as the next message.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

class SipListener {
public:
	using ms = std::chrono::milliseconds;

	SipListener()
	{
		lfd_ = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(a);
		ok_ = !bind(lfd_, (struct sockaddr *)&a, sizeof(a)) &&
		      !listen(lfd_, 4) &&
		      !getsockname(lfd_, (struct sockaddr *)&a, &len);
		local_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
	}
	~SipListener()
	{
		if (fd_ >= 0)
			close(fd_);
		close(lfd_);
	}
	SipListener(const SipListener &) = delete;
	SipListener &operator=(const SipListener &) = delete;

	bool ok() const { return ok_; }
	const std::string &local() const { return local_; }

	/* The next whole message (head and body) within timeout, taking the
	 * first connection when none is taken yet; false when none came. A
	 * message's end is where its Content-Length says (0 without one). */
	bool next_message(std::string *msg, ms timeout)
	{
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		for (;;) {
			if (take(msg))
				return true;
			const auto left = std::chrono::duration_cast<ms>(
				deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
				return false;
			struct pollfd p = {fd_ >= 0 ? fd_ : lfd_, POLLIN, 0};
			if (poll(&p, 1, (int)left.count()) <= 0)
				return false;
			if (fd_ < 0) {
				fd_ = accept(lfd_, nullptr, nullptr);
				continue;
			}
			char chunk[4096];
			const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
			if (n <= 0)
				return false;
			buf_.append(chunk, (size_t)n);
		}
	}

	bool send_text(const std::string &text)
	{
		return fd_ >= 0 && ::send(fd_, text.data(), text.size(),
					  MSG_NOSIGNAL) == (ssize_t)text.size();
	}

private:
	/* A whole message at the start of what came, taken from it. */
	bool take(std::string *msg)
	{
		/* Keep-alives between messages. */
		while (buf_.rfind("\r\n", 0) == 0)
			buf_.erase(0, 2);
		const size_t end = buf_.find("\r\n\r\n");
		if (end == std::string::npos)
			return false;
		size_t clen = 0;
		const std::string head = buf_.substr(0, end + 2);
		for (const char *name : {"\r\nContent-Length:", "\r\nl:"}) {
			const size_t at = head.find(name);
			if (at != std::string::npos) {
				clen = std::strtoul(head.c_str() + at +
						    std::string(name).size(),
						    nullptr, 10);
				break;
			}
		}
		if (buf_.size() < end + 4 + clen)
			return false;
		*msg = buf_.substr(0, end + 4 + clen);
		buf_.erase(0, end + 4 + clen);
		return true;
	}

	int lfd_ = -1;
	int fd_ = -1;
	bool ok_ = false;
	std::string local_;
	std::string buf_;
};
