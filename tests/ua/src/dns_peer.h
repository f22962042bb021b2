// A name server on 127.0.0.1 (UDP, a thread of its own) that knows a few
// names, each with the one address 127.0.0.1 (A records only); other
// names do not exist.
#pragma once

#include "loopback_socket.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

class DnsPeer : public LoopbackServer {
public:
	explicit DnsPeer(std::set<std::string> names) : names_(std::move(names))
	{
		start(SOCK_DGRAM, [this] { run(); });
	}

	~DnsPeer() { stop(); }

private:
	enum { HEADER = 12, TYPE_A = 1, NXDOMAIN = 3 };

	void run()
	{
		while (!stopping()) {
			if (!readable(fd(), 20))
				continue;
			uint8_t q[512];
			struct sockaddr_in from = {};
			socklen_t flen = sizeof(from);
			const ssize_t n = recvfrom(fd(), q, sizeof(q), 0,
						   (struct sockaddr *)&from,
						   &flen);
			uint8_t r[600];
			const size_t rlen = n > HEADER ? answer(q, (size_t)n, r)
						       : 0;
			if (rlen)
				(void)sendto(fd(), r, rlen, 0,
					     (struct sockaddr *)&from, flen);
		}
	}

	/* The reply to the query q (one question) in r; 0 for none. */
	size_t answer(const uint8_t *q, size_t n, uint8_t *r) const
	{
		std::string name;
		size_t at = HEADER;
		while (at < n && q[at]) {
			const size_t len = q[at];
			if (at + 1 + len >= n)
				return 0;
			name += (name.empty() ? "" : ".") +
				std::string((const char *)q + at + 1, len);
			at += 1 + len;
		}
		if (at + 5 > n)
			return 0;
		const size_t question_end = at + 5;
		const unsigned type = (unsigned)(q[at + 1] << 8 | q[at + 2]);
		const bool known = names_.count(name) > 0;
		const bool has_a = known && type == TYPE_A;

		std::copy(q, q + question_end, r);
		r[2] = 0x81;                           /* answer, recursion */
		r[3] = (uint8_t)(0x80 | (known ? 0 : NXDOMAIN));
		r[4] = 0, r[5] = 1;                    /* one question */
		r[6] = 0, r[7] = has_a ? 1 : 0;        /* answers */
		r[8] = r[9] = r[10] = r[11] = 0;
		if (!has_a)
			return question_end;
		const uint8_t record[] = {0xc0, HEADER,     /* the name */
					  0, TYPE_A, 0, 1,  /* A, IN */
					  0, 0, 0, 60,      /* TTL */
					  0, 4, 127, 0, 0, 1};
		std::copy(record, record + sizeof(record), r + question_end);
		return question_end + sizeof(record);
	}

	std::set<std::string> names_;
};
