// The media end of a sipp callee, played by the test: a UDP socket on
// 127.0.0.1 that sends one PCMU packet (a 500 Hz tone) every 20 ms on its
// own clock, like a phone, once the core's first packet told it where
// to, and notes when each of the core's packets arrived. On the test's
// word it jumps in its numbering (as a media server that re-anchors the
// call under the same SSRC), goes silent (an outage: its numbers run on),
// suppresses its silence (nothing leaves and its numbers wait; the next
// talkspurt goes on in sequence, its first packet marked), slips in packets of another payload type, or has another stream reach
// the core beside its own: a stranger's from 127.0.0.2, or a second one
// of its own. Behind NAT, the port it gives for its SDP (where the core's
// packets reach it) is not the one it sends from, and may be on another
// host of the loopback than the one it sends from; on the test's word the
// NAT rebinds: its packets come from a new port of that host, the stream
// going on. sipp answers the call with the SDP port
// (scenario_with_media_port), so the two never share a port.
#pragma once

#include "test_dirs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

/* A copy of tests/sip/<name> whose SDP offers port instead of sipp's own
 * media port, written into dir; "" when it cannot be written. */
inline std::string scenario_with_media_port(const TempDir &dir,
					    const std::string &name,
					    uint16_t port)
{
	std::ifstream in(std::string(SVILO_TEST_SOURCE_DIR) + "/sip/" + name);
	std::stringstream text;
	text << in.rdbuf();
	std::string s = text.str();
	const std::string from = "m=audio [media_port]";
	const std::string to = "m=audio " + std::to_string(port);
	size_t n = 0;
	for (size_t at = s.find(from); at != std::string::npos;
	     at = s.find(from, at + to.size()), n++)
		s.replace(at, from.size(), to);
	const std::string path = dir.file(std::to_string(port) + "_" + name);
	std::ofstream out(path);
	out << s;
	out.close();
	return n && out.good() ? path : "";
}

/* A UDP socket bound to a loopback address (127.0.0.1 unless told) on a
 * port of the system's choice. */
struct LoopbackSocket {
	int fd = -1;
	uint16_t port = 0;

	explicit LoopbackSocket(uint32_t host = INADDR_LOOPBACK)
	{
		fd = socket(AF_INET, SOCK_DGRAM, 0);
		struct sockaddr_in local = loopback(0);
		local.sin_addr.s_addr = htonl(host);
		socklen_t len = sizeof(local);
		if (fd >= 0 &&
		    !bind(fd, (struct sockaddr *)&local, sizeof(local)) &&
		    !getsockname(fd, (struct sockaddr *)&local, &len))
			port = ntohs(local.sin_port);
	}
	~LoopbackSocket()
	{
		if (fd >= 0)
			close(fd);
	}
	LoopbackSocket(const LoopbackSocket &) = delete;
	LoopbackSocket &operator=(const LoopbackSocket &) = delete;

	bool ok() const { return port != 0; }

	static struct sockaddr_in loopback(uint16_t port)
	{
		struct sockaddr_in sin = {};
		sin.sin_family = AF_INET;
		sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		sin.sin_port = htons(port);
		return sin;
	}
};

class PacedRtpPeer {
public:
	using clock = std::chrono::steady_clock;

	/* The peer's tone, and the other stream's. */
	static constexpr double TONE_HZ = 500;
	static constexpr double OTHER_TONE_HZ = 2000;

	/* Another stream that reaches the core beside the peer's. */
	enum class Other {
		NONE,
		STRANGER,            /* from 127.0.0.2, an SSRC of its own */
		STRANGER_PEER_SSRC,  /* from 127.0.0.2, the peer's SSRC with
				      * its numbers 30000 on */
		SECOND_STREAM,       /* from the peer's socket, another SSRC */
	};

	/* Behind NAT its SDP's port is on sdp_host, and its packets come
	 * from from_host (both 127.0.0.1 unless told). */
	explicit PacedRtpPeer(bool behind_nat = false,
			      uint32_t sdp_host = INADDR_LOOPBACK,
			      uint32_t from_host = INADDR_LOOPBACK)
		: sock_(from_host), from_host_(from_host), out_fd_(sock_.fd)
	{
		if (behind_nat)
			inbound_ = std::make_unique<LoopbackSocket>(sdp_host);
		if (ok())
			thr_ = std::thread([this] { run(); });
	}
	~PacedRtpPeer()
	{
		stop_ = true;
		if (thr_.joinable())
			thr_.join();
	}
	PacedRtpPeer(const PacedRtpPeer &) = delete;
	PacedRtpPeer &operator=(const PacedRtpPeer &) = delete;

	bool ok() const
	{
		return sock_.ok() && stranger_.ok() &&
			(!inbound_ || inbound_->ok());
	}
	/* The port for its SDP. */
	uint16_t port() const { return inbound_ ? inbound_->port : sock_.port; }
	/* The port its packets come from. */
	uint16_t source_port() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return rebound_.empty() ? sock_.port : rebound_.back()->port;
	}

	/* Behind NAT: from the next packet on its packets come from a new
	 * port of the same host, its SSRC and numbers going on; false when
	 * no port could be had. */
	bool rebind()
	{
		auto s = std::make_unique<LoopbackSocket>(from_host_);
		if (!s->ok())
			return false;
		std::lock_guard<std::mutex> lk(lock_);
		out_fd_ = s->fd;
		rebound_.push_back(std::move(s));
		return true;
	}

	/* The core's packets that arrived in [from, to). */
	size_t received(clock::time_point from, clock::time_point to) const
	{
		return count(arrivals_, from, to);
	}

	/* Packets this peer sent in [from, to). */
	size_t sent(clock::time_point from, clock::time_point to) const
	{
		return count(departures_, from, to);
	}

	/* Packets of its own payload type sent so far. */
	size_t sent_total() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return departures_.size();
	}

	/* The longest time between two of its own packets, in ms. */
	unsigned longest_pause_ms() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		clock::duration longest{};
		for (size_t i = 1; i < departures_.size(); i++)
			longest = std::max(longest,
					   departures_[i] - departures_[i - 1]);
		return (unsigned)std::chrono::duration_cast<
			std::chrono::milliseconds>(longest).count();
	}

	/* From the next packet on, sequence numbers and timestamps move by
	 * these. */
	void jump(int32_t dseq, int32_t dts)
	{
		std::lock_guard<std::mutex> lk(lock_);
		seq_off_ = (uint16_t)(seq_off_ + dseq);
		ts_off_ += (uint32_t)dts;
	}

	/* While paused nothing leaves, but the numbering runs on. */
	void pause(bool on) { paused_ = on; }

	/* While suppressed nothing leaves and the numbering waits; the
	 * timestamps run on, and the first packet after is marked. */
	void suppress(bool on)
	{
		std::lock_guard<std::mutex> lk(lock_);
		suppressed_ = on;
	}

	/* From the next packet time on, one packet of the other stream (a
	 * 2 kHz tone) every `every` packet times, after the peer's own, and
	 * when count is not 0 that many in all; NONE stops it. */
	void other_stream(Other kind, unsigned every = 1, size_t count = 0)
	{
		std::lock_guard<std::mutex> lk(lock_);
		other_ = kind;
		other_every_ = every ? every : 1;
		other_end_ = count ? other_sent_ + count : SIZE_MAX;
	}

	/* Packet times since its clock started (paused ones too). */
	size_t ticks() const { return ticks_; }

	/* Packets of other streams sent so far. */
	size_t other_sent() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return other_sent_;
	}

	/* n packets of payload type pt with numbers and timestamps all over
	 * the place, up to ten before each of the next packets. */
	void send_foreign(uint8_t pt, size_t n)
	{
		std::lock_guard<std::mutex> lk(lock_);
		foreign_pt_ = pt;
		foreign_n_ += n;
	}

private:
	size_t count(const std::vector<clock::time_point> &times,
		     clock::time_point from, clock::time_point to) const
	{
		std::lock_guard<std::mutex> lk(lock_);
		size_t n = 0;
		for (const clock::time_point &t : times)
			n += t >= from && t < to;
		return n;
	}

	static constexpr auto PTIME = std::chrono::milliseconds(20);
	static constexpr size_t PAYLOAD = 160;    /* 20 ms of PCMU */

	void receive(int fd)
	{
		uint8_t buf[2048];
		struct sockaddr_in from = {};
		socklen_t len = sizeof(from);
		const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0,
					   (struct sockaddr *)&from, &len);
		/* RTP version 2 only: no RTCP (payload types 200 to 204). */
		if (n < 12 || (buf[0] >> 6) != 2 ||
		    (buf[1] >= 200 && buf[1] <= 204))
			return;
		std::lock_guard<std::mutex> lk(lock_);
		arrivals_.push_back(clock::now());
		core_ = from;
	}

	void send(uint16_t n)
	{
		size_t foreign;
		uint8_t foreign_pt;
		uint16_t seq;
		uint32_t ts;
		int fd;
		bool marker;
		{
			std::lock_guard<std::mutex> lk(lock_);
			if (suppressed_) {
				--seq_off_;
				talkspurt_ = true;
				return;
			}
			marker = talkspurt_;
			talkspurt_ = false;
			fd = out_fd_;
			foreign = std::min<size_t>(foreign_n_, 10);
			foreign_n_ -= foreign;
			foreign_pt = foreign_pt_;
			seq = (uint16_t)(n + seq_off_);
			ts = (uint32_t)n * PAYLOAD + ts_off_;
		}
		for (size_t k = 1; k <= foreign; k++)
			send_packet(fd, foreign_pt, (uint16_t)(seq + k * 7919),
				    ts + (uint32_t)(k * 104729), ssrc_, TONE);
		if (!paused_) {
			/* Counted before it goes: the core may count it as
			 * received before this thread would get back to the
			 * count. */
			{
				std::lock_guard<std::mutex> lk(lock_);
				departures_.push_back(clock::now());
			}
			send_packet(fd, 0, seq, ts, ssrc_, TONE,  /* PCMU */
				    marker);
		}
		send_other(fd, n, seq, ts);
	}

	/* The other stream's packet of this packet time, if one is due; fd:
	 * the peer's own socket. */
	void send_other(int fd, uint16_t n, uint16_t seq, uint32_t ts)
	{
		Other kind;
		uint32_t k, every;
		{
			std::lock_guard<std::mutex> lk(lock_);
			kind = other_;
			every = other_every_;
			if (kind == Other::NONE || n % every ||
			    other_sent_ >= other_end_)
				return;
			k = (uint32_t)++other_sent_;
		}
		/* Its own numbers run in sequence, its timestamps on the
		 * packet times. */
		const uint32_t own = ssrc_ ^ 0x00ff00ffu;
		const uint32_t own_ts = k * every * (uint32_t)PAYLOAD;
		switch (kind) {
		case Other::STRANGER:
			send_packet(stranger_.fd, 0, (uint16_t)(1000 + k),
				    own_ts, own, OTHER_TONE);
			break;
		case Other::STRANGER_PEER_SSRC:
			send_packet(stranger_.fd, 0, (uint16_t)(seq + 30000),
				    ts + 30000u * (uint32_t)PAYLOAD, ssrc_,
				    OTHER_TONE);
			break;
		default:
			send_packet(fd, 0, (uint16_t)(7000 + k), own_ts,
				    own, OTHER_TONE);
			break;
		}
	}

	/* A 500 Hz tone, the peer's; a 2 kHz one, the other stream's. */
	static constexpr uint8_t TONE[16] = {
		0xff, 0xa8, 0x9e, 0x9a, 0x98, 0x9a, 0x9e, 0xa8,
		0x7f, 0x28, 0x1e, 0x1a, 0x18, 0x1a, 0x1e, 0x28};
	static constexpr uint8_t OTHER_TONE[16] = {
		0xff, 0x98, 0x7f, 0x18, 0xff, 0x98, 0x7f, 0x18,
		0xff, 0x98, 0x7f, 0x18, 0xff, 0x98, 0x7f, 0x18};

	void send_packet(int fd, uint8_t pt, uint16_t seq,
			 uint32_t ts, uint32_t ssrc, const uint8_t *tone,
			 bool marker = false)
	{
		uint8_t pkt[12 + PAYLOAD];
		pkt[0] = 0x80;
		pkt[1] = (uint8_t)(pt | (marker ? 0x80 : 0));
		pkt[2] = (uint8_t)(seq >> 8);
		pkt[3] = (uint8_t)seq;
		for (int i = 0; i < 4; i++) {
			pkt[4 + i] = (uint8_t)(ts >> (24 - 8 * i));
			pkt[8 + i] = (uint8_t)(ssrc >> (24 - 8 * i));
		}
		for (size_t i = 0; i < PAYLOAD; i++)
			pkt[12 + i] = tone[i % 16];
		struct sockaddr_in to;
		{
			std::lock_guard<std::mutex> lk(lock_);
			to = core_;
		}
		(void)sendto(fd, pkt, sizeof(pkt), 0, (struct sockaddr *)&to,
			     sizeof(to));
	}

	bool core_known()
	{
		std::lock_guard<std::mutex> lk(lock_);
		return core_.sin_port != 0;
	}

	/* Every 20 ms on the peer's own grid; a late wake-up sends the
	 * packets it missed at once, as a sender's clock would. */
	void run()
	{
		clock::time_point next{};
		uint16_t seq = 1;
		while (!stop_) {
			int wait = 20;
			const clock::time_point now = clock::now();
			if (next != clock::time_point{})
				wait = (int)std::chrono::duration_cast<
					std::chrono::milliseconds>(next - now).count();
			struct pollfd pfd[2] = {{sock_.fd, POLLIN, 0},
						{inbound_ ? inbound_->fd : -1,
						 POLLIN, 0}};
			if (poll(pfd, 2, wait > 0 ? wait : 0) > 0) {
				for (const struct pollfd &p : pfd)
					if (p.revents & POLLIN)
						receive(p.fd);
			}
			if (next == clock::time_point{}) {
				if (core_known())
					next = clock::now();
				continue;
			}
			while (clock::now() >= next) {
				send(seq++);
				++ticks_;
				next += PTIME;
			}
		}
	}

	LoopbackSocket sock_;
	const uint32_t from_host_;
	int out_fd_;                                     /* sock_ or rebound */
	std::vector<std::unique_ptr<LoopbackSocket>> rebound_;
	LoopbackSocket stranger_{INADDR_LOOPBACK + 1};   /* 127.0.0.2 */
	std::unique_ptr<LoopbackSocket> inbound_;        /* behind NAT */
	const uint32_t ssrc_ = 0x5eed0000u ^ (uint32_t)getpid();
	mutable std::mutex lock_;
	struct sockaddr_in core_ = {};
	std::vector<clock::time_point> arrivals_;
	std::vector<clock::time_point> departures_;
	uint16_t seq_off_ = 0;
	uint32_t ts_off_ = 0;
	uint8_t foreign_pt_ = 0;
	size_t foreign_n_ = 0;
	Other other_ = Other::NONE;
	unsigned other_every_ = 1;
	size_t other_sent_ = 0;
	size_t other_end_ = SIZE_MAX;
	std::atomic<size_t> ticks_{0};
	std::atomic<bool> paused_{false};
	bool suppressed_ = false;                        /* guarded by lock_ */
	bool talkspurt_ = false;                         /* guarded by lock_ */
	std::atomic<bool> stop_{false};
	std::thread thr_;
};
