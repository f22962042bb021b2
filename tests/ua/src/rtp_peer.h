// A UDP socket on loopback that sends hand-made RTP packets (any sequence
// number, timestamp, source, payload type, marker and header extension),
// and the receiver reports a peer sends beside them.
#pragma once

#include "compat.h"

#include <vector>

struct RtpPacket {
	uint16_t seq = 0;
	uint32_t ts = 0;
	uint32_t ssrc = 0x5eed;
	uint8_t pt = 0;
	bool marker = false;
	std::vector<uint8_t> payload = std::vector<uint8_t>(160, 0xff);
	uint16_t ext_type = 0;            /* with a non-empty ext */
	std::vector<uint8_t> ext;         /* whole 32-bit words */
};

class RtpPeer {
public:
	explicit RtpPeer(const char *host = "127.0.0.1")
	{
		struct sa local;
		sa_set_str(&local, host, 0);
		ok_ = udp_listen(&us_, &local, nullptr, nullptr) == 0;
	}
	~RtpPeer() { mem_deref(us_); }
	RtpPeer(const RtpPeer &) = delete;
	RtpPeer &operator=(const RtpPeer &) = delete;

	bool ok() const { return ok_; }

	/* The address its packets come from. */
	struct sa local() const
	{
		struct sa a;
		sa_init(&a, AF_INET);
		(void)udp_local_get(us_, &a);
		return a;
	}

	int send(const struct sa *dst, const RtpPacket &p)
	{
		struct rtp_header hdr = {};
		hdr.ver = RTP_VERSION;
		hdr.m = p.marker;
		hdr.pt = p.pt;
		hdr.seq = p.seq;
		hdr.ts = p.ts;
		hdr.ssrc = p.ssrc;
		hdr.ext = !p.ext.empty();
		hdr.x.type = p.ext_type;
		hdr.x.len = (uint16_t)(p.ext.size() / 4);

		struct mbuf *mb = mbuf_alloc(512);
		/* libre writes the fixed header only. */
		int err = rtp_hdr_encode(mb, &hdr);
		if (hdr.ext) {
			err |= mbuf_write_u16(mb, htons(p.ext_type));
			err |= mbuf_write_u16(mb, htons(hdr.x.len));
		}
		for (const std::vector<uint8_t> *v : {&p.ext, &p.payload})
			if (!v->empty())
				err |= mbuf_write_mem(mb, v->data(), v->size());
		mb->pos = 0;
		if (!err)
			err = udp_send(us_, dst, mb);
		mem_deref(mb);
		return err;
	}

	/* An RTCP receiver report of ssrc without report blocks: what a
	 * peer that is there sends while it has nothing to say. */
	int send_report(const struct sa *dst, uint32_t ssrc)
	{
		struct mbuf *mb = mbuf_alloc(8);
		int err = mbuf_write_u8(mb, 0x80);
		err |= mbuf_write_u8(mb, RTCP_RR);
		err |= mbuf_write_u16(mb, htons(1));    /* words after the first */
		err |= mbuf_write_u32(mb, htonl(ssrc));
		mb->pos = 0;
		if (!err)
			err = udp_send(us_, dst, mb);
		mem_deref(mb);
		return err;
	}

private:
	struct udp_sock *us_ = nullptr;
	bool ok_ = false;
};
