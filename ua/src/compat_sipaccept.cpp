// Bounds on the connections that the SIP stack accepts; see
// compat_sipaccept.h.
#include "compat_sipaccept.h"
#include "compat_sipgone.h"
#include "compat_sipqueue.h"
#include "log.h"
#include "ua.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

extern "C" {
int __real_fd_listen(int fd, int flags, fd_h *fh, void *arg);
void __real_fd_close(int fd);
int __wrap_fd_listen(int fd, int flags, fd_h *fh, void *arg);
void __wrap_fd_close(int fd);
}

namespace {

constexpr uint64_t LOG_QUIET_MS = 10000;

/* A listening socket of the stack, watched through listener_handler. */
struct listener {
	int fd;
	int flags;         /* libre's registration, kept while resting */
	fd_h *fh;
	void *arg;
	bool resting;
	unsigned failures; /* accepts failed in a row */
	uint32_t retry_ms;
	struct tmr retry;
};

/* The Call-ID of a call whose dialog passed over a connection, and when
 * (a count that grows with every such message). */
struct noted {
	std::string callid;
	uint64_t seq;
};

/* An accepted connection: libre owns it, this only watches. */
struct conn {
	int fd;
	struct sa peer;
	bool requested;
	struct tmr deadline;       /* of the first request, then idle */
	std::deque<noted> calls;   /* newest last */
};

/* One warning, then silence for a while with a count of what it kept. */
struct throttle {
	uint64_t quiet_until;
	unsigned kept;

	bool speak(unsigned *kept_before)
	{
		const uint64_t now = tmr_jiffies();
		if (now < quiet_until) {
			++kept;
			return false;
		}
		*kept_before = kept;
		kept = 0;
		quiet_until = now + LOG_QUIET_MS;
		return true;
	}
};

struct gate {
	std::vector<std::unique_ptr<listener>> listeners;
	std::unordered_map<int, std::unique_ptr<conn>> conns;
	unsigned max_total;
	unsigned max_per_source;
	bool adding;       /* a transport is being added */
	bool accepting;    /* libre's accept handler runs */
	bool took;         /* ... and registered a connection */
	uint64_t noted;    /* dialog messages seen */
	struct throttle refused;
	struct throttle silent;
	struct throttle idle;
};

thread_local gate *g;

listener *find_listener(int fd)
{
	for (const auto &l : g->listeners)
		if (l->fd == fd)
			return l.get();
	return nullptr;
}

void forget_listener(int fd)
{
	auto &v = g->listeners;
	for (auto it = v.begin(); it != v.end(); ++it) {
		if ((*it)->fd == fd) {
			tmr_cancel(&(*it)->retry);
			v.erase(it);
			return;
		}
	}
}

void forget_conn(int fd)
{
	auto it = g->conns.find(fd);
	if (it == g->conns.end())
		return;
	tmr_cancel(&it->second->deadline);
	g->conns.erase(it);
}

/* The descriptors this thread's loop can watch and the process open. */
unsigned watchable(void)
{
	int n = fd_loop_limit();
	struct rlimit rl = {};
	if (!getrlimit(RLIMIT_NOFILE, &rl) && rl.rlim_cur != RLIM_INFINITY &&
	    rl.rlim_cur < (rlim_t)n)
		n = (int)rl.rlim_cur;
	return n > 0 ? (unsigned)n : 0;
}

/* Ends a connection that libre holds: it reads the end and lets the
 * connection go (closing its descriptor through fd_close). */
void end_conn(int fd)
{
	(void)shutdown(fd, SHUT_RDWR);
}

/* Ends c for what it did not send within ms (said now and then). */
void end_silent(struct conn *c, struct throttle *t, const char *what,
		unsigned ms)
{
	unsigned kept;
	if (t->speak(&kept))
		_info("sip: connection from %J closed: %s %u ms (%u more "
		      "since the last such line)\n", &c->peer, what, ms, kept);
	end_conn(c->fd);
}

void deadline_handler(void *arg)
{
	end_silent((struct conn *)arg, &g->silent, "no request within",
		   SIPACCEPT_FIRST_REQUEST_MS);
}

/* Whether c carries the dialog of a call still there (the Call-IDs of
 * those gone are forgotten). */
bool carries_call(struct conn *c)
{
	bool found = false;
	for (auto it = c->calls.begin(); it != c->calls.end();) {
		if (uag_call_find(it->callid.c_str())) {
			found = true;
			++it;
		}
		else {
			it = c->calls.erase(it);
		}
	}
	return found;
}

/* Whether a message the core sends may carry a call's dialog: an INVITE,
 * or an answer that is neither 100 nor a refusal (whether it answers an
 * INVITE is seen once decoded). */
bool dialog_message(const uint8_t *pkt, size_t len)
{
	static const char invite[] = "INVITE ";
	static const char response[] = "SIP/2.0 ";
	const size_t rlen = sizeof(response) - 1;
	if (len >= sizeof(invite) - 1 && !memcmp(pkt, invite, sizeof(invite) - 1))
		return true;
	if (len < rlen + 3 || memcmp(pkt, response, rlen))
		return false;
	unsigned code = 0;
	for (size_t i = rlen; i < rlen + 3; i++) {
		if (pkt[i] < '0' || pkt[i] > '9')
			return false;
		code = code * 10 + (unsigned)(pkt[i] - '0');
	}
	return code > 100 && code < 300;
}

/* Of the connections that carry the call id, only the latest
 * SIPACCEPT_CONNS_PER_CALL keep it. */
void bound_conns_of(const std::string &id)
{
	for (;;) {
		unsigned count = 0;
		struct conn *oldest = nullptr;
		uint64_t oldest_seq = 0;
		for (const auto &kv : g->conns) {
			for (const noted &n : kv.second->calls) {
				if (n.callid != id)
					continue;
				++count;
				if (!oldest || n.seq < oldest_seq) {
					oldest = kv.second.get();
					oldest_seq = n.seq;
				}
			}
		}
		if (count <= SIPACCEPT_CONNS_PER_CALL || !oldest)
			return;
		auto &calls = oldest->calls;
		for (auto it = calls.begin(); it != calls.end(); ++it)
			if (it->callid == id) {
				calls.erase(it);
				break;
			}
	}
}

void idle_handler(void *arg)
{
	struct conn *c = (struct conn *)arg;
	if (carries_call(c)) {
		tmr_start(&c->deadline, SIPACCEPT_IDLE_MS, idle_handler, c);
		return;
	}
	end_silent(c, &g->idle, "no message for", SIPACCEPT_IDLE_MS);
}

/* Notes the Call-ID of an INVITE, or of an answer to one, that the core
 * sent over c. */
void note_invite(struct conn *c, const uint8_t *pkt, size_t len)
{
	struct mbuf *mb = mbuf_alloc(len);
	struct sip_msg *msg = nullptr;
	if (mb && !mbuf_write_mem(mb, pkt, len)) {
		mb->pos = 0;
		(void)sip_msg_decode(&msg, mb);
	}
	mem_deref(mb);
	if (msg && !pl_strcmp(&msg->cseq.met, "INVITE") &&
	    pl_isset(&msg->callid)) {
		std::string id(msg->callid.p, msg->callid.l);
		auto &calls = c->calls;
		for (auto it = calls.begin(); it != calls.end(); ++it)
			if (it->callid == id) {
				calls.erase(it);
				break;
			}
		calls.push_back({id, ++g->noted});
		if (calls.size() > SIPACCEPT_CALLIDS)
			calls.pop_front();
		bound_conns_of(id);
	}
	mem_deref(msg);
}

void refuse(int fd, const struct sa *peer, unsigned open, bool per_source)
{
	unsigned kept;
	if (g->refused.speak(&kept))
		_warning("sip: connection from %J refused: %u already open "
			 "%s (%u more since the last such line)\n", peer,
			 open, per_source ? "from that address" : "in all",
			 kept);
	end_conn(fd);
}

/* A connection that libre's accept just registered: counted and timed,
 * or ended at once when it would pass a bound. */
void admit(int fd)
{
	struct sa peer;
	sa_init(&peer, AF_UNSPEC);
	peer.len = sizeof(peer.u);
	if (getpeername(fd, &peer.u.sa, &peer.len) || !sa_isset(&peer, SA_ADDR))
		return;

	unsigned same = 0;
	for (const auto &kv : g->conns)
		if (sa_cmp(&kv.second->peer, &peer, SA_ADDR))
			++same;
	if (same >= g->max_per_source) {
		refuse(fd, &peer, same, true);
		return;
	}
	if (g->conns.size() >= g->max_total) {
		refuse(fd, &peer, (unsigned)g->conns.size(), false);
		return;
	}

	auto c = std::make_unique<conn>();
	c->fd = fd;
	c->peer = peer;
	tmr_init(&c->deadline);
	tmr_start(&c->deadline, SIPACCEPT_FIRST_REQUEST_MS, deadline_handler,
		  c.get());
	g->conns[fd] = std::move(c);
}

void listener_handler(int flags, void *arg);

void retry_handler(void *arg)
{
	struct listener *l = (struct listener *)arg;
	l->resting = false;
	_debug("sip: listening again (descriptor %d)\n", l->fd);
	const int err = __real_fd_listen(l->fd, l->flags, listener_handler, l);
	if (err)
		_warning("sip: listening again failed: %m\n", err);
}

/* An accept that took nothing while a connection still waits: the
 * socket rests instead of waking the loop again at once. */
void rest(struct listener *l, int err)
{
	l->retry_ms = l->failures++
		? std::min<uint32_t>(l->retry_ms * 2, SIPACCEPT_RETRY_MAX_MS)
		: (uint32_t)SIPACCEPT_RETRY_MIN_MS;
	if (l->failures == 1) {
		struct sa laddr;
		sa_init(&laddr, AF_UNSPEC);
		laddr.len = sizeof(laddr.u);
		(void)getsockname(l->fd, &laddr.u.sa, &laddr.len);
		_warning("sip: accepting a connection on %J failed (%m): "
			 "resting up to %u ms between tries\n", &laddr,
			 err ? err : EAGAIN, (unsigned)SIPACCEPT_RETRY_MAX_MS);
	}
	l->resting = true;
	(void)__real_fd_listen(l->fd, 0, nullptr, nullptr);
	tmr_start(&l->retry, l->retry_ms, retry_handler, l);
}

bool still_waiting(int fd)
{
	struct pollfd pfd = {fd, POLLIN, 0};
	return poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN);
}

void listener_handler(int flags, void *arg)
{
	struct listener *l = (struct listener *)arg;
	const int fd = l->fd;

	g->accepting = true;
	g->took = false;
	errno = 0;
	l->fh(flags, l->arg);
	const int err = errno;
	g->accepting = false;

	/* libre's handler may have let the socket go. */
	l = find_listener(fd);
	if (!l)
		return;
	if (g->took || !still_waiting(fd)) {
		if (l->failures)
			_info("sip: accepting connections again after %u "
			      "failed tries\n", l->failures);
		l->failures = 0;
		return;
	}
	rest(l, err);
}

int add_listener(int fd, int flags, fd_h *fh, void *arg)
{
	/* libre listens with a queue of 5: a burst of connections, a
	 * stranger's or not, has the system drop the next ones' first
	 * packets, and their senders wait a second or more to try again. A
	 * second listen() only lengthens the queue. */
	(void)listen(fd, SOMAXCONN);

	auto l = std::make_unique<listener>();
	*l = {fd, flags, fh, arg, false, 0, 0, {}};
	tmr_init(&l->retry);
	const int err = __real_fd_listen(fd, flags, listener_handler, l.get());
	if (!err)
		g->listeners.push_back(std::move(l));
	return err;
}

} // namespace

int __wrap_fd_listen(int fd, int flags, fd_h *fh, void *arg)
{
	if (!g || fd < 0)
		return __real_fd_listen(fd, flags, fh, arg);

	if (listener *l = find_listener(fd)) {
		if (!flags) {
			forget_listener(fd);
			return __real_fd_listen(fd, flags, fh, arg);
		}
		l->flags = flags;
		l->fh = fh;
		l->arg = arg;
		return l->resting
			? 0 : __real_fd_listen(fd, flags, listener_handler, l);
	}
	if (flags && g->adding)
		return add_listener(fd, flags, fh, arg);

	const bool fresh = flags && g->accepting && !g->conns.count(fd);
	const int err = __real_fd_listen(fd, flags, fh, arg);
	if (fresh && !err) {
		g->took = true;
		admit(fd);
	}
	return err;
}

void __wrap_fd_close(int fd)
{
	sipqueue_forget(fd);
	sipgone_closing(fd);
	if (g && fd >= 0) {
		forget_listener(fd);
		forget_conn(fd);
	}
	__real_fd_close(fd);
}

int sipaccept_open(void)
{
	sipaccept_close();
	g = new (std::nothrow) gate{};
	if (!g)
		return ENOMEM;
	const unsigned share = std::max(1u, watchable() / 4);
	g->max_total = std::min<unsigned>(SIPACCEPT_MAX_TOTAL, share);
	g->max_per_source = std::min<unsigned>(SIPACCEPT_MAX_PER_SOURCE,
					       g->max_total);
	_debug("sip: at most %u accepted connections, %u per address\n",
	       g->max_total, g->max_per_source);
	return 0;
}

void sipaccept_close(void)
{
	if (!g)
		return;
	gate *old = g;
	g = nullptr;
	for (const auto &l : old->listeners) {
		tmr_cancel(&l->retry);
		(void)__real_fd_listen(l->fd, l->flags, l->fh, l->arg);
	}
	for (const auto &kv : old->conns)
		tmr_cancel(&kv.second->deadline);
	delete old;
}

int sipaccept_transp_add(struct sip *sip, enum sip_transp tp,
			 const struct sa *laddr, struct tls *tls)
{
	if (g)
		g->adding = true;
	const int err = tp == SIP_TRANSP_TLS
		? sip_transp_add(sip, tp, laddr, tls)
		: sip_transp_add(sip, tp, laddr);
	if (g)
		g->adding = false;
	return err;
}

void sipaccept_traced(bool received, enum sip_transp tp,
		      const struct sa *peer, const uint8_t *pkt, size_t len)
{
	static const char response[] = "SIP/2.0 ";
	if (!g || g->conns.empty() || !peer || !pkt ||
	    (tp != SIP_TRANSP_TCP && tp != SIP_TRANSP_TLS))
		return;
	for (const auto &kv : g->conns) {
		conn *c = kv.second.get();
		if (!sa_cmp(&c->peer, peer, SA_ALL))
			continue;
		const bool request = len < sizeof(response) - 1 ||
			memcmp(pkt, response, sizeof(response) - 1);
		if (received && request)
			c->requested = true;
		if (c->requested) {
			if (!received && dialog_message(pkt, len))
				note_invite(c, pkt, len);
			tmr_start(&c->deadline, SIPACCEPT_IDLE_MS,
				  idle_handler, c);
		}
		return;
	}
}
