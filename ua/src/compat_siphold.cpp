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
};

/* By descriptor: the errands that hold it. Made with the first held
 * connection and freed with the last. */
thread_local std::unordered_map<int, std::vector<const void *>> *held;
/* The errands' messages not yet sent, oldest first. */
thread_local std::vector<claim> *claims;
thread_local uint64_t quiet_until;
thread_local unsigned kept_quiet;

/* The owner of the oldest message on its way to tc's peer (it is on its
 * way no more), or NULL. */
const void *claimed(struct tcp_conn *tc)
{
	if (!claims)
		return nullptr;
	struct sa peer;
	sa_init(&peer, AF_UNSPEC);
	if (tcp_conn_peer_get(tc, &peer))
		return nullptr;
	for (auto it = claims->begin(); it != claims->end(); ++it) {
		if (!sa_cmp(&it->dst, &peer, SA_ALL))
			continue;
		const void *owner = it->owner;
		claims->erase(it);
		return owner;
	}
	return nullptr;
}

void drop_if_empty(void)
{
	if (held && held->empty()) {
		delete held;
		held = nullptr;
	}
	if (claims && claims->empty()) {
		delete claims;
		claims = nullptr;
	}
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

void siphold_next(const void *owner, const struct sa *dst)
{
	if (!owner || !dst)
		return;
	if (!claims)
		claims = new (std::nothrow) std::vector<claim>();
	if (claims)
		claims->push_back({owner, *dst});
}

int siphold_sending(struct tcp_conn *tc, int fd, bool first)
{
	const void *owner = claimed(tc);
	const bool mine = owner != nullptr;
	drop_if_empty();

	auto it = held ? held->find(fd)
		       : std::unordered_map<int,
					    std::vector<const void *>>::iterator{};
	if (held && it != held->end()) {
		auto &owners = it->second;
		if (!mine) {
			/* Something else uses it now. */
			held->erase(it);
			drop_if_empty();
		}
		else if (std::find(owners.begin(), owners.end(), owner) ==
			 owners.end()) {
			owners.push_back(owner);
		}
		return 0;
	}
	if (!mine || !first)
		return 0;

	if (held && held->size() >= SIPHOLD_MAX) {
		refuse(tc, fd);
		return ENOBUFS;
	}
	if (!held)
		held = new (std::nothrow)
			std::unordered_map<int, std::vector<const void *>>();
	if (!held)
		return ENOMEM;
	(*held)[fd].push_back(owner);
	return 0;
}

void siphold_release(const void *owner)
{
	if (claims)
		claims->erase(std::remove_if(claims->begin(), claims->end(),
			[owner](const claim &c) { return c.owner == owner; }),
			claims->end());
	if (!held || !owner) {
		drop_if_empty();
		return;
	}
	for (auto it = held->begin(); it != held->end();) {
		auto &owners = it->second;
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
}

void siphold_forget(int fd)
{
	if (held && held->erase(fd))
		drop_if_empty();
}
