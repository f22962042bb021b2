// Watches on SIP connections; see compat_sipgone.h.
#include "compat_sipgone.h"

#include <sys/socket.h>

struct sipgone {
	struct le le;
	int fd;                      /* -1 once gone */
	struct tcp_conn *tc;         /* libre's; none once gone */
	struct tmr tmr;
	sipgone_h *h;
	void *arg;
};

namespace {

thread_local struct list watches;

void destructor(void *arg)
{
	struct sipgone *w = (struct sipgone *)arg;
	tmr_cancel(&w->tmr);
	list_unlink(&w->le);
}

void tell(void *arg)
{
	struct sipgone *w = (struct sipgone *)arg;
	w->h(w->arg);
}

} // namespace

int sipgone_watch(struct sipgone **wp, const struct sip_msg *msg,
		  sipgone_h *h, void *arg)
{
	if (!wp || !msg || !h)
		return EINVAL;
	const bool stream = msg->tp == SIP_TRANSP_TCP ||
			    msg->tp == SIP_TRANSP_TLS;
	struct tcp_conn *tc = stream ? sip_msg_tcpconn(msg) : nullptr;
	const int fd = tc ? tcp_conn_fd(tc) : -1;
	if (fd < 0)
		return ENOTCONN;

	struct sipgone *w = (struct sipgone *)mem_zalloc(sizeof(*w),
							 destructor);
	if (!w)
		return ENOMEM;
	w->fd = fd;
	w->tc = tc;
	tmr_init(&w->tmr);
	w->h = h;
	w->arg = arg;
	list_append(&watches, &w->le, w);
	*wp = w;
	return 0;
}

struct tcp_conn *sipgone_conn(const struct sipgone *w)
{
	return w ? w->tc : nullptr;
}

void sipgone_end(const struct sipgone *w)
{
	if (w && w->fd >= 0)
		(void)shutdown(w->fd, SHUT_RDWR);
}

void sipgone_closing(int fd)
{
	if (fd < 0)
		return;
	/* libre is still letting the connection go: the user hears of it
	 * from the loop, once the stack is whole again. */
	for (struct le *le = list_head(&watches); le; le = le->next) {
		struct sipgone *w = (struct sipgone *)le->data;
		if (w->fd != fd)
			continue;
		w->fd = -1;
		w->tc = nullptr;
		tmr_start(&w->tmr, 0, tell, w);
	}
}
