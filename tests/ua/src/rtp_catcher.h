// The media end of a peer, played by a test: a UDP socket on 127.0.0.1
// that counts the RTP packets it gets, with their source and payload type,
// and the RTCP packets apart.
#pragma once

#include "loopback_socket.h"
#include "sipp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

class RtpCatcher : public LoopbackServer {
public:
	using ms = std::chrono::milliseconds;

	/* On port, or on a port of the system's choice with 0. */
	explicit RtpCatcher(uint16_t port = 0)
	{
		start(SOCK_DGRAM, [this] { run(); }, port);
	}
	~RtpCatcher() { stop(); }

	/* RTP packets so far. */
	size_t count() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return count_;
	}

	/* RTCP packets (types 200 to 204) so far. */
	size_t rtcp_count() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return rtcp_count_;
	}

	/* The {SSRC, payload type} of every RTP packet so far. */
	std::set<std::pair<uint32_t, int>> sources() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return sources_;
	}

	/* Waits until n RTP packets came, up to timeout. */
	bool wait_count(size_t n, ms timeout) const
	{
		const auto end = std::chrono::steady_clock::now() + timeout;
		while (count() < n) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(ms(10));
		}
		return true;
	}

	/* Waits until no RTP packet came for quiet, up to timeout. */
	bool wait_quiet(ms quiet, ms timeout) const
	{
		const auto now = [] { return std::chrono::steady_clock::now(); };
		const auto end = now() + timeout;
		size_t seen = count();
		auto since = now();
		while (now() - since < quiet) {
			if (now() > end)
				return false;
			std::this_thread::sleep_for(ms(10));
			if (count() != seen) {
				seen = count();
				since = now();
			}
		}
		return true;
	}

private:
	void run()
	{
		while (!stopping()) {
			if (!readable(fd(), 20))
				continue;
			uint8_t buf[2048];
			const ssize_t n = recv(fd(), buf, sizeof(buf), 0);
			if (n < 8 || (buf[0] >> 6) != 2)
				continue;
			std::lock_guard<std::mutex> lk(lock_);
			if (buf[1] >= 200 && buf[1] <= 204) {
				++rtcp_count_;
				continue;
			}
			if (n < 12)
				continue;
			const uint32_t ssrc = (uint32_t)buf[8] << 24 |
					      (uint32_t)buf[9] << 16 |
					      (uint32_t)buf[10] << 8 | buf[11];
			++count_;
			sources_.insert({ssrc, buf[1] & 0x7f});
		}
	}

	mutable std::mutex lock_;
	size_t count_ = 0;
	size_t rtcp_count_ = 0;
	std::set<std::pair<uint32_t, int>> sources_;
};

/* A catcher on port, one of those that the tests do not hand out (where a
 * wrapped port lands), held for the rest of the process: a test sending
 * there is not another's catch. Not ready() when the port could not be
 * bound. */
inline std::unique_ptr<RtpCatcher> catch_on_held_port(uint16_t port)
{
	EXPECT_TRUE(hold_udp_port(port, std::chrono::minutes(2)))
		<< "port " << port << " stays held elsewhere";
	return std::make_unique<RtpCatcher>(port);
}
