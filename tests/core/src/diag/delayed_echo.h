// The media end of an echo service, played by the test: a UDP socket on
// 127.0.0.1 that sends every RTP packet it gets back to where it came
// from, a fixed delay later, either as it came (an echo that reflects the
// caller's packets) or as a stream of its own (its own SSRC, numbers and
// timestamps: an echo that decodes the audio and sends it again). It
// sends no RTCP. sipp answers the call with its port in the SDP
// (scenario_with_media_port).
#pragma once

#include "../paced_rtp_peer.h"

#include <deque>

class DelayedEcho {
public:
	using clock = std::chrono::steady_clock;

	enum class Kind { REFLECT, RESTAMP };

	DelayedEcho(Kind kind, std::chrono::milliseconds delay)
		: kind_(kind), delay_(delay)
	{
		if (sock_.ok())
			thr_ = std::thread([this] { run(); });
	}
	~DelayedEcho()
	{
		stop_ = true;
		if (thr_.joinable())
			thr_.join();
	}
	DelayedEcho(const DelayedEcho &) = delete;
	DelayedEcho &operator=(const DelayedEcho &) = delete;

	bool ok() const { return sock_.ok(); }
	uint16_t port() const { return sock_.port; }
	/* Packets sent back so far. */
	size_t returned() const { return returned_; }

private:
	struct Held {
		clock::time_point due;
		std::vector<uint8_t> bytes;
		struct sockaddr_in to;
	};

	void receive()
	{
		uint8_t buf[2048];
		struct sockaddr_in from = {};
		socklen_t len = sizeof(from);
		const ssize_t n = recvfrom(sock_.fd, buf, sizeof(buf), 0,
					   (struct sockaddr *)&from, &len);
		/* RTP version 2 only: no RTCP (payload types 200 to 204). */
		if (n < 12 || (buf[0] >> 6) != 2 ||
		    (buf[1] >= 200 && buf[1] <= 204))
			return;
		Held h{clock::now() + delay_, {buf, buf + n}, from};
		if (kind_ == Kind::RESTAMP) {
			const uint16_t seq = ++seq_;
			const uint32_t ts = seq * 160u;
			h.bytes[2] = (uint8_t)(seq >> 8);
			h.bytes[3] = (uint8_t)seq;
			for (int i = 0; i < 4; i++) {
				h.bytes[4 + i] = (uint8_t)(ts >> (24 - 8 * i));
				h.bytes[8 + i] = (uint8_t)(SSRC >> (24 - 8 * i));
			}
		}
		held_.push_back(std::move(h));
	}

	void run()
	{
		while (!stop_) {
			int wait = 20;
			if (!held_.empty())
				wait = (int)std::max<int64_t>(0,
					std::chrono::duration_cast<
						std::chrono::milliseconds>(
						held_.front().due -
						clock::now()).count());
			struct pollfd pfd = {sock_.fd, POLLIN, 0};
			if (poll(&pfd, 1, wait) > 0 && (pfd.revents & POLLIN))
				receive();
			while (!held_.empty() &&
			       held_.front().due <= clock::now()) {
				const Held &h = held_.front();
				(void)sendto(sock_.fd, h.bytes.data(),
					     h.bytes.size(), 0,
					     (const struct sockaddr *)&h.to,
					     sizeof(h.to));
				held_.pop_front();
				++returned_;
			}
		}
	}

	static constexpr uint32_t SSRC = 0x0ec40000u;

	const Kind kind_;
	const std::chrono::milliseconds delay_;
	LoopbackSocket sock_;
	std::deque<Held> held_;          /* its own thread's */
	uint16_t seq_ = 0;               /* its own thread's */
	std::atomic<size_t> returned_{0};
	std::atomic<bool> stop_{false};
	std::thread thr_;
};
