// Connections opened for the engine's errands; see compat_siphold.h.
#include "compat_siphold.h"
#include "log.h"

#include <algorithm>
#include <new>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint64_t LOG_QUIET_MS = 10000;

/* An errand's message on its way to dst: the stack may hold it until
 * the connection is up. */
struct claim {
	const void *owner;
	struct sa dst;
	siphold_retry_h *retryh;
};

/* A connection that errands hold, to peer. */
struct hold {
	struct sa peer;
	std::vector<const void *> owners;
};

/* An errand that waits for room. */
struct waiter {
	const void *owner;
	siphold_retry_h *retryh;
};

using held_map = std::unordered_map<int, hold>;

/* By descriptor: the connections errands hold. Made with the first held
 * connection and freed with the last; so are the lists below. */
thread_local held_map *held;
/* The errands' messages not yet sent, oldest first. */
thread_local std::vector<claim> *claims;
/* The errands that wait for room, oldest first. */
thread_local std::vector<waiter> *waiting;
/* Tells them once the stack let go of what freed the room. */
thread_local struct tmr tmr_room;
thread_local uint64_t quiet_until;
thread_local unsigned kept_quiet;

template <typename T> void drop_empty(T *&p)
{
	if (p && p->empty()) {
		delete p;
		p = nullptr;
	}
}

void drop_if_empty(void)
{
	drop_empty(held);
	drop_empty(claims);
	drop_empty(waiting);
	if (!waiting)
		tmr_cancel(&tmr_room);
}

bool held_to(const struct sa *dst)
{
	if (!held)
		return false;
	for (const auto &h : *held)
		if (sa_cmp(&h.second.peer, dst, SA_ALL))
			return true;
	return false;
}

bool claimed_to(const struct sa *dst)
{
	if (!claims)
		return false;
	for (const claim &c : *claims)
		if (sa_cmp(&c.dst, dst, SA_ALL))
			return true;
	return false;
}

/* The connections held, and those on their way up: the destinations of
 * the messages not yet sent that no held connection goes to. */
size_t in_use(void)
{
	size_t n = held ? held->size() : 0;
	if (!claims)
		return n;
	std::vector<const struct sa *> opening;
	for (const claim &c : *claims) {
		if (held_to(&c.dst) ||
		    std::any_of(opening.begin(), opening.end(),
				[&c](const struct sa *o) {
					return sa_cmp(o, &c.dst, SA_ALL);
				}))
			continue;
		opening.push_back(&c.dst);
	}
	return n + opening.size();
}

void wait_for_room(const void *owner, siphold_retry_h *retryh)
{
	if (!retryh || siphold_waits(owner))
		return;
	if (!waiting)
		waiting = new (std::nothrow) std::vector<waiter>();
	if (waiting)
		waiting->push_back({owner, retryh});
}

/* Those that wait send again, oldest first, while there is room. */
void room_h(void *arg)
{
	(void)arg;
	size_t turns = waiting ? waiting->size() : 0;
	while (turns-- && waiting && !waiting->empty() &&
	       in_use() < SIPHOLD_MAX) {
		const waiter w = waiting->front();
		waiting->erase(waiting->begin());
		drop_if_empty();
		w.retryh(w.owner);
	}
}

void room_freed(void)
{
	if (waiting)
		tmr_start(&tmr_room, 0, room_h, nullptr);
}

/* The oldest message on its way to tc's peer (it is on its way no more);
 * false when none is. */
bool claimed(struct tcp_conn *tc, claim *out)
{
	if (!claims)
		return false;
	struct sa peer;
	sa_init(&peer, AF_UNSPEC);
	if (tcp_conn_peer_get(tc, &peer))
		return false;
	for (auto it = claims->begin(); it != claims->end(); ++it) {
		if (!sa_cmp(&it->dst, &peer, SA_ALL))
			continue;
		*out = *it;
		claims->erase(it);
		return true;
	}
	return false;
}

/* libre reads the end and lets the connection go. */
void end_conn(int fd)
{
	(void)shutdown(fd, SHUT_RDWR);
}

void refuse(struct tcp_conn *tc, int fd)
{
	const uint64_t now = tmr_jiffies();
	if (now >= quiet_until) {
		struct sa peer;
		sa_init(&peer, AF_UNSPEC);
		(void)tcp_conn_peer_get(tc, &peer);
		_warning("sip: connection to %J closed: %u are open already "
			 "to end other forks' dialogs (%u more since the "
			 "last such line)\n", &peer, (unsigned)SIPHOLD_MAX,
			 kept_quiet);
		kept_quiet = 0;
		quiet_until = now + LOG_QUIET_MS;
	}
	else {
		++kept_quiet;
	}
	end_conn(fd);
}

} // namespace

int siphold_next(const void *owner, const struct sa *dst,
		 siphold_retry_h *retryh)
{
	if (!owner || !dst)
		return 0;
	if (!held_to(dst) && !claimed_to(dst) && in_use() >= SIPHOLD_MAX) {
		wait_for_room(owner, retryh);
		return ENOBUFS;
	}
	if (!claims)
		claims = new (std::nothrow) std::vector<claim>();
	if (claims)
		claims->push_back({owner, *dst, retryh});
	return 0;
}

bool siphold_waits(const void *owner)
{
	return waiting && std::any_of(waiting->begin(), waiting->end(),
				      [owner](const waiter &w) {
					      return w.owner == owner;
				      });
}

int siphold_sending(struct tcp_conn *tc, int fd, bool first)
{
	claim c = {};
	const bool mine = claimed(tc, &c);
	drop_if_empty();

	auto it = held ? held->find(fd) : held_map::iterator{};
	if (held && it != held->end()) {
		auto &owners = it->second.owners;
		if (!mine) {
			/* Something else uses it now. */
			held->erase(it);
			drop_if_empty();
			room_freed();
		}
		else if (std::find(owners.begin(), owners.end(), c.owner) ==
			 owners.end()) {
			owners.push_back(c.owner);
		}
		return 0;
	}
	if (!mine || !first)
		return 0;

	if (held && held->size() >= SIPHOLD_MAX) {
		refuse(tc, fd);
		wait_for_room(c.owner, c.retryh);
		return ENOBUFS;
	}
	if (!held)
		held = new (std::nothrow) held_map();
	if (!held)
		return ENOMEM;
	hold &h = (*held)[fd];
	sa_init(&h.peer, AF_UNSPEC);
	(void)tcp_conn_peer_get(tc, &h.peer);
	h.owners.push_back(c.owner);
	return 0;
}

void siphold_release(const void *owner)
{
	if (claims)
		claims->erase(std::remove_if(claims->begin(), claims->end(),
			[owner](const claim &c) { return c.owner == owner; }),
			claims->end());
	if (waiting)
		waiting->erase(std::remove_if(waiting->begin(), waiting->end(),
			[owner](const waiter &w) { return w.owner == owner; }),
			waiting->end());
	for (auto it = held ? held->begin() : held_map::iterator{};
	     held && owner && it != held->end();) {
		auto &owners = it->second.owners;
		const auto at = std::find(owners.begin(), owners.end(), owner);
		if (at == owners.end()) {
			++it;
			continue;
		}
		owners.erase(at);
		if (!owners.empty()) {
			++it;
			continue;
		}
		end_conn(it->first);
		it = held->erase(it);
	}
	drop_if_empty();
	room_freed();
}

void siphold_forget(int fd)
{
	if (!held || !held->erase(fd))
		return;
	drop_if_empty();
	room_freed();
}
