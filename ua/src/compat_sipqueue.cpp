// The bound on what the SIP stack keeps unsent on one connection; see
// compat_sipqueue.h.
#include "compat_sipqueue.h"
#include "compat_siphold.h"
#include "log.h"

#include <cstring>
#include <deque>
#include <new>
#include <sys/socket.h>
#include <unordered_map>

extern "C" {
int __real_tcp_send(struct tcp_conn *tc, struct mbuf *mb);
int __wrap_tcp_send(struct tcp_conn *tc, struct mbuf *mb);
}

namespace {

constexpr uint64_t LOG_QUIET_MS = 10000;

/* A SIP connection's queue as libre keeps it: the bytes each send left
 * there, oldest first (libre sends its queue in order). */
struct queue {
	std::deque<size_t> sends;
	size_t bytes;
	bool closed;

	/* libre holds only held bytes now: what it sent since is gone. */
	void drained(size_t held)
	{
		while (bytes > held && !sends.empty()) {
			const size_t gone = bytes - held;
			if (sends.front() > gone) {
				sends.front() -= gone;
				bytes = held;
				return;
			}
			bytes -= sends.front();
			sends.pop_front();
		}
		if (sends.empty())
			bytes = 0;
	}
};

/* By descriptor; made with the first SIP connection, and freed with the
 * last, so that a thread that ends holds nothing. */
thread_local std::unordered_map<int, queue> *queues;
thread_local uint64_t quiet_until;
thread_local unsigned kept_quiet;

/* A SIP message: a request's first line ("INVITE sip:b@h SIP/2.0") starts
 * with a method in capitals and ends with the version, a response's
 * starts with it; a keep-alive (a ping, or its answer) is nothing but
 * line ends. A WebSocket frame starts with a byte above 127, a DNS
 * message over TCP with its length (below 512). */
bool is_keepalive(const struct mbuf *mb)
{
	const char *p = (const char *)mbuf_buf(mb);
	const size_t left = mbuf_get_left(mb);
	size_t i = 0;
	while (i < left && (p[i] == '\r' || p[i] == '\n'))
		++i;
	return left && i == left;
}

bool is_sip(const struct mbuf *mb)
{
	static const char version[] = "SIP/2.0";
	const size_t vlen = sizeof(version) - 1;
	const char *p = (const char *)mbuf_buf(mb);
	const size_t left = mbuf_get_left(mb);
	if (!left)
		return false;
	if (is_keepalive(mb))
		return true;
	if (left >= vlen + 1 && !memcmp(p, version, vlen) && p[vlen] == ' ')
		return true;
	if (p[0] < 'A' || p[0] > 'Z')
		return false;
	const char *eol = (const char *)memchr(p, '\r', left);
	return eol && (size_t)(eol - p) > vlen &&
	       !memcmp(eol - vlen, version, vlen) && eol[-vlen - 1] == ' ';
}

void close_conn(struct tcp_conn *tc, const struct queue &q)
{
	struct sa peer;
	sa_init(&peer, AF_UNSPEC);
	(void)tcp_conn_peer_get(tc, &peer);
	const uint64_t now = tmr_jiffies();
	if (now >= quiet_until) {
		_warning("sip: connection with %J closed: it took nothing "
			 "while %zu messages (%zu bytes) waited to be sent "
			 "(%u more since the last such line)\n", &peer,
			 q.sends.size(), q.bytes, kept_quiet);
		kept_quiet = 0;
		quiet_until = now + LOG_QUIET_MS;
	}
	else {
		++kept_quiet;
	}
	/* libre reads the end and lets the connection go, with its queue. */
	(void)shutdown(tcp_conn_fd(tc), SHUT_RDWR);
}

} // namespace

int __wrap_tcp_send(struct tcp_conn *tc, struct mbuf *mb)
{
	const int fd = tc ? tcp_conn_fd(tc) : -1;
	if (!mb || fd < 0)
		return __real_tcp_send(tc, mb);

	auto it = queues ? queues->find(fd)
			 : std::unordered_map<int, queue>::iterator{};
	const bool first = !queues || it == queues->end();
	if (first) {
		if (!is_sip(mb))
			return __real_tcp_send(tc, mb);
		if (!queues)
			queues = new (std::nothrow)
				std::unordered_map<int, queue>();
		if (!queues)
			return ENOMEM;
		it = queues->emplace(fd, queue{}).first;
	}
	struct queue &q = it->second;
	if (q.closed)
		return ENOTCONN;
	if (!is_keepalive(mb) && siphold_sending(tc, fd, first)) {
		q.closed = true;
		return ENOBUFS;
	}

	const size_t held = tcp_conn_txqsz(tc);
	q.drained(held);
	if (held && (q.sends.size() >= SIPQUEUE_MAX_SENDS ||
		     held + mbuf_get_left(mb) > SIPQUEUE_MAX_BYTES)) {
		q.closed = true;
		close_conn(tc, q);
		return ENOBUFS;
	}

	const int err = __real_tcp_send(tc, mb);
	const size_t now = tcp_conn_txqsz(tc);
	if (now > held) {
		q.sends.push_back(now - held);
		q.bytes = now;
	}
	return err;
}

void sipqueue_forget(int fd)
{
	siphold_forget(fd);
	if (!queues || !queues->erase(fd) || !queues->empty())
		return;
	delete queues;
	queues = nullptr;
}
