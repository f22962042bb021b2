// CRLF keep-alives on a registration's connection; see regping.h.
#include "regping.h"
#include "compat_sipgone.h"
#include "log.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Two timers drive the pinger: tmr_ping sends a ping and re-arms itself, tmr_answer holds the
// deadline of the oldest unanswered one. Incoming data raises no event here; both timer handlers
// compare the connection's byte count with rx_at_ping instead.
struct regping {
	const struct sipgone *conn;
	struct tmr tmr_ping;
	struct tmr tmr_answer;
	uint32_t interval_ms;
	uint64_t rx_at_ping;        /* bytes received when it went */
	bool waiting;               /* a ping is unanswered */
	bool answered;
	bool dead;
	regping_dead_h *h;
	void *arg;
};

namespace {

void destructor(void *arg)
{
	struct regping *p = (struct regping *)arg;
	tmr_cancel(&p->tmr_ping);
	tmr_cancel(&p->tmr_answer);
}

/* The bytes that the connection has received so far; false when the
 * system does not tell. */
bool received(const struct regping *p, uint64_t *bytes)
{
	const struct tcp_conn *tc = sipgone_conn(p->conn);
	const int fd = tc ? tcp_conn_fd(tc) : -1;
	struct tcp_info info = {};
	socklen_t len = sizeof(info);
	// The kernel may fill in less of the struct than was asked for, so the count is used only when
	// len covers it.
	if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) ||
	    len < offsetof(struct tcp_info, tcpi_bytes_received) +
		  sizeof(info.tcpi_bytes_received))
		return false;
	*bytes = info.tcpi_bytes_received;
	return true;
}

/* Whether what came since the ping answers it. */
void look_for_answer(struct regping *p)
{
	uint64_t bytes;
	if (!p->waiting || !received(p, &bytes) || bytes <= p->rx_at_ping)
		return;
	p->waiting = false;
	p->answered = true;
	tmr_cancel(&p->tmr_answer);
}

void answer_due(void *arg)
{
	struct regping *p = (struct regping *)arg;
	// An answer is noticed only when a timer looks, so one that came in time may still be
	// unrecorded here.
	look_for_answer(p);
	if (!p->waiting || p->dead)
		return;
	p->dead = true;
	tmr_cancel(&p->tmr_ping);
	_info("reg: no answer to a keep-alive in %u ms\n",
	      (unsigned)REGPING_ANSWER_MS);
	// This comes last, so nothing here touches p once the owner has been told.
	p->h(p->arg);
}

void ping_due(void *arg);

void schedule(struct regping *p)
{
	// The factor is 800 to 1000 thousandths: 25000 ms gives 20000 to 25000. The 64-bit product
	// keeps long intervals from overflowing.
	const uint64_t wait = (uint64_t)p->interval_ms *
			      (800 + rand_u16() % 201) / 1000;
	tmr_start(&p->tmr_ping, wait, ping_due, p);
}

void ping_due(void *arg)
{
	struct regping *p = (struct regping *)arg;
	look_for_answer(p);

	struct tcp_conn *tc = sipgone_conn(p->conn);
	uint64_t bytes = 0;
	// Without a connection or a count, no further ping is scheduled.
	if (!tc || !received(p, &bytes))
		return;
	struct mbuf *mb = mbuf_alloc(4);
	int err = mb ? mbuf_write_str(mb, "\r\n\r\n") : ENOMEM;
	if (!err) {
		// Writing left the position at the end, and tcp_send sends from the position onwards.
		mb->pos = 0;
		err = tcp_send(tc, mb);
	}
	mem_deref(mb);
	if (err)
		_debug("reg: keep-alive not sent: %m\n", err);
	else if (!p->waiting) {
		/* The first unanswered ping sets the time. */
		p->waiting = true;
		// The count was read before sending, so even an immediate answer exceeds it.
		p->rx_at_ping = bytes;
		tmr_start(&p->tmr_answer, REGPING_ANSWER_MS, answer_due, p);
	}
	schedule(p);
}

} // namespace

int regping_start(struct regping **pp, const struct sipgone *conn,
		  uint32_t interval_ms, regping_dead_h *h, void *arg)
{
	if (!pp || !conn || !h)
		return EINVAL;
	if (!sipgone_conn(conn))
		return ENOTCONN;
	struct regping *p = (struct regping *)mem_zalloc(sizeof(*p),
							 destructor);
	if (!p)
		return ENOMEM;
	p->conn = conn;
	tmr_init(&p->tmr_ping);
	tmr_init(&p->tmr_answer);
	p->interval_ms = interval_ms ? interval_ms
				    : (uint32_t)REGPING_INTERVAL_MS;
	p->h = h;
	p->arg = arg;
	// The first ping waits one randomised interval.
	schedule(p);
	*pp = p;
	return 0;
}

bool regping_answered(const struct regping *p)
{
	return p && p->answered;
}
