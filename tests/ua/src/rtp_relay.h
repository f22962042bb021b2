// A relay between two audio ends on loopback: forwards a's RTP to b with
// chosen packets dropped, swapped and duplicated and every packet delayed
// by up to 8 ms, and counts what it did.
#pragma once

#include "compat.h"

#include <deque>
#include <functional>
#include <set>
#include <string>

/* Forwards a's packets to b: drops, swaps and duplicates chosen packets
 * and delays every packet by up to 8 ms, keeping their order otherwise. */
class Relay {
public:
	std::set<int> drop = {20, 35, 50};
	std::set<int> swap = {60, 75};       /* sent after their successor */
	std::set<int> dup = {90};
	/* Sees every RTP packet from a (index, packet) before the relay
	 * acts on it. */
	std::function<void(int, const struct mbuf *)> on_packet;

	int forwarded = 0;                   /* RTP packets sent on to b */
	int dropped = 0, swapped = 0, duplicated = 0;

	Relay()
	{
		struct sa local;
		sa_set_str(&local, "127.0.0.1", 0);
		ok_ = udp_listen(&us_, &local, recv_h, this) == 0;
		udp_local_get(us_, &local_);
	}
	~Relay()
	{
		tmr_cancel(&tmr_);
		for (auto &p : queue_)
			mem_deref(p.second);
		mem_deref(held_);
		mem_deref(us_);
	}

	bool ok() const { return ok_; }
	uint16_t port() const { return sa_port(&local_); }
	void to_b(uint16_t port) { sa_set_str(&b_, "127.0.0.1", port); }

private:
	static bool is_rtcp(const struct mbuf *mb)
	{
		const uint8_t pt = mbuf_get_left(mb) > 1 ? mb->buf[mb->pos + 1] : 0;
		return pt >= 192 && pt <= 223;
	}

	/* Queues a copy, due after the jitter but never before the packet
	 * queued ahead of it. */
	void forward(struct mbuf *mb)
	{
		struct mbuf *copy = mbuf_alloc(mbuf_get_left(mb));
		(void)mbuf_write_mem(copy, mbuf_buf(mb), mbuf_get_left(mb));
		copy->pos = 0;
		uint64_t due = mono_ms() + (rand_u16() % 9);
		if (!queue_.empty() && due < queue_.back().first)
			due = queue_.back().first;
		queue_.emplace_back(due, copy);
		if (!tmr_isrunning(&tmr_))
			tmr_start(&tmr_, 1, send_due, this);
	}

	static void send_due(void *arg)
	{
		Relay *r = (Relay *)arg;
		while (!r->queue_.empty() && r->queue_.front().first <= mono_ms()) {
			struct mbuf *mb = r->queue_.front().second;
			r->queue_.pop_front();
			(void)udp_send(r->us_, &r->b_, mb);
			mem_deref(mb);
		}
		if (!r->queue_.empty())
			tmr_start(&r->tmr_, 1, send_due, r);
	}

	static void recv_h(const struct sa *src, struct mbuf *mb, void *arg)
	{
		Relay *r = (Relay *)arg;

		if (sa_cmp(src, &r->b_, SA_ALL)) {
			if (sa_isset(&r->a_, SA_ALL))
				(void)udp_send(r->us_, &r->a_, mb);
			return;
		}
		r->a_ = *src;
		if (is_rtcp(mb)) {
			r->forward(mb);
			return;
		}

		const uint16_t seq = (uint16_t)(mb->buf[mb->pos + 2] << 8 |
						mb->buf[mb->pos + 3]);
		if (r->first_ < 0)
			r->first_ = seq;
		const int idx = (uint16_t)(seq - r->first_);
		if (r->on_packet)
			r->on_packet(idx, mb);

		if (r->drop.count(idx)) {
			++r->dropped;
			return;
		}
		if (r->swap.count(idx)) {
			r->held_ = mbuf_alloc(mbuf_get_left(mb));
			(void)mbuf_write_mem(r->held_, mbuf_buf(mb),
					     mbuf_get_left(mb));
			r->held_->pos = 0;
			return;
		}

		r->forward(mb);
		++r->forwarded;
		if (r->dup.count(idx)) {
			r->forward(mb);
			++r->forwarded;
			++r->duplicated;
		}
		if (r->held_) {
			r->forward(r->held_);
			r->held_ = (struct mbuf *)mem_deref(r->held_);
			++r->forwarded;
			++r->swapped;
		}
	}

	struct udp_sock *us_ = nullptr;
	struct sa local_ = {}, a_ = {}, b_ = {};
	struct tmr tmr_ = {};
	std::deque<std::pair<uint64_t, struct mbuf *>> queue_;
	struct mbuf *held_ = nullptr;
	int first_ = -1;
	bool ok_ = false;
};

inline Relay *relay;

/* Points a at the relay instead of at b. */
inline std::string via_relay(const std::string &answer)
{
	const size_t m = answer.find("m=audio ");
	const size_t end = answer.find(' ', m + 8);
	std::string out = answer;
	out.replace(m + 8, end - (m + 8), std::to_string(relay->port()));
	return out;
}
