// Datagrams of any size on the SIP stack's UDP sockets; see
// compat_sipudp.h.
#include "compat_sipudp.h"

#include <cstring>

extern "C" {
int __real_udp_listen(struct udp_sock **usp, const struct sa *local,
		      udp_recv_h *rh, void *arg);
int __wrap_udp_listen(struct udp_sock **usp, const struct sa *local,
		      udp_recv_h *rh, void *arg);
}

namespace {

thread_local bool adding;
sipudp_response_h *watcher;

/* Whether the watcher takes the response in mb (left as it was). */
bool watched(const struct sa *src, struct mbuf *mb)
{
	static const char response[] = "SIP/2.0 ";
	const size_t n = sizeof(response) - 1;
	if (mbuf_get_left(mb) < n || memcmp(mbuf_buf(mb), response, n))
		return false;

	const size_t pos = mb->pos;
	struct sip_msg *msg = nullptr;
	bool taken = false;
	if (!sip_msg_decode(&msg, mb)) {
		msg->src = *src;
		msg->tp = SIP_TRANSP_UDP;
		taken = watcher(msg);
	}
	mem_deref(msg);
	mb->pos = pos;
	return taken;
}

/* Runs before the stack reads the datagram: its buffer, made for the
 * largest, is cut to what came, so that a message kept for a while
 * holds no more than its bytes; the watcher sees a response first. */
bool recv_h(struct sa *src, struct mbuf *mb, void *arg)
{
	(void)arg;
	if (mb->size > mb->end)
		(void)mbuf_resize(mb, mb->end ? mb->end : 1);
	return watcher && watched(src, mb);
}

bool pass_h(int *err, struct sa *dst, struct mbuf *mb, void *arg)
{
	(void)err;
	(void)dst;
	(void)mb;
	(void)arg;
	return false;
}

} // namespace

int __wrap_udp_listen(struct udp_sock **usp, const struct sa *local,
		      udp_recv_h *rh, void *arg)
{
	int err = __real_udp_listen(usp, local, rh, arg);
	if (err || !adding || !usp || !*usp)
		return err;

	udp_rxsz_set(*usp, SIPUDP_DATAGRAM_MAX);
	/* The socket's helper list owns the helper and releases it with
	 * the socket. */
	struct udp_helper *uh = nullptr;
	err = udp_register_helper(&uh, *usp, 0, pass_h, recv_h, nullptr);
	if (err)
		*usp = (struct udp_sock *)mem_deref(*usp);
	return err;
}

int sipudp_transp_add(struct sip *sip, const struct sa *laddr)
{
	adding = true;
	const int err = sip_transp_add(sip, SIP_TRANSP_UDP, laddr);
	adding = false;
	return err;
}

void sipudp_watch_responses(sipudp_response_h *h)
{
	watcher = h;
}
