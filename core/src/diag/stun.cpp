// The STUN binding test ("diag.stun"): the server's name is resolved, a
// UDP socket (on an even port of the RTP range when asked) sends one
// Binding request, and the mapped address is compared with the local one.
#include "diag.h"

#include "conf.h"
#include "net.h"
#include "svua.h"
#include "ua.h"

namespace {

// Runs the test as a chain of callbacks around one job, which holds the socket, the STUN instance
// and the pending request. diag_cmd_stun starts the lookup, resolved picks the server address, and
// start_request binds the socket before sending. Replies pass from stun_recv_handler into the STUN
// instance, which ends the request through stun_resp. Failures after the lookup go to diag_fail,
// while a completed test goes to diag_result_send.
enum {
	STUN_RTO_MS = 500,
	STUN_RC = 4,
	STUN_RM = 4,
	RTP_BIND_ATTEMPTS = 16,
};

void stun_recv_handler(const struct sa *src, struct mbuf *mb, void *arg)
{
	(void)src;
	struct diag_job *job = (struct diag_job *)arg;
	(void)stun_recv(job->stun, mb);
}

/* Binds the job's socket on the server's family: any port, or an even
 * port of the RTP range. */
int bind_socket(struct diag_job *job)
{
	struct sa local;
	sa_init(&local, sa_af(&job->srv));
	if (!job->rtp)
		return udp_listen(&job->us, &local, stun_recv_handler, job);

	const struct range *ports = &conf_config()->avt.rtp_ports;
	int err = 0;
	// Only a failed bind, such as a port already in use, leads to another random draw; an error
	// from diag_rtp_port ends the loop at once. After 16 failed binds the last error is returned.
	for (int i = 0; i < RTP_BIND_ATTEMPTS; i++) {
		const uint16_t port = diag_rtp_port(ports->min, ports->max,
						    rand_u16(), &err);
		if (err)
			return err;
		sa_set_port(&local, port);
		err = udp_listen(&job->us, &local, stun_recv_handler, job);
		if (!err)
			return 0;
	}
	return err;
}

// Prefers the XOR form, because some NATs rewrite plain addresses inside packets. The result
// points into msg and is valid only as long as the message is.
const struct sa *mapped_address(const struct stun_msg *msg)
{
	const struct stun_attr *a = msg ? stun_msg_attr(
		msg, STUN_ATTR_XOR_MAPPED_ADDR) : nullptr;
	if (a)
		return &a->v.xor_mapped_addr;
	a = msg ? stun_msg_attr(msg, STUN_ATTR_MAPPED_ADDR) : nullptr;
	return a ? &a->v.mapped_addr : nullptr;
}

int add_addr_port(struct odict *ev, const char *key, const struct sa *addr,
		  uint16_t port)
{
	char text[80];
	struct sa sa = *addr;
	sa_set_port(&sa, port);
	if (re_snprintf(text, sizeof(text), "%J", &sa) < 0)
		return ENOMEM;
	return odict_add_str(ev, key, text);
}

void stun_resp(int err, uint16_t scode, const char *reason,
	       const struct stun_msg *msg, void *arg)
{
	(void)reason;
	struct diag_job *job = (struct diag_job *)arg;
	// The transaction is over once this handler runs, so the job must not keep a pointer to it.
	job->ct = nullptr;
	if (err || scode) {
		// A STUN error reply arrives with err 0 and a code such as 400; it becomes EPROTO and is
		// reported as "failed".
		err = err ? err : EPROTO;
		diag_fail(job, err == ETIMEDOUT ? "timeout" : "failed", err);
		return;
	}
	const struct sa *map = mapped_address(msg);
	struct sa local;
	if (!map || udp_local_get(job->us, &local)) {
		diag_fail(job, "no_address", EPROTO);
		return;
	}

	// The socket is bound to the wildcard address, so it yields only the local port; the address
	// comes from the network module, in the mapped address's family.
	const struct sa *laddr = net_laddr_af(svua_network(), sa_af(map));
	const uint16_t lport = sa_port(&local);
	struct odict *ev = nullptr;
	if (diag_result_alloc(&ev, job, true)) {
		diag_result_send(job, nullptr);
		return;
	}
	int e = add_addr_port(ev, "public", map, sa_port(map));
	if (laddr)
		e |= add_addr_port(ev, "local", laddr, lport);
	// Only addresses are compared here, ports in the next entry. Without a known local address the
	// answer is true.
	e |= odict_add_bool(ev, "nat", !laddr || !sa_cmp(laddr, map, SA_ADDR));
	e |= odict_add_bool(ev, "port_kept", sa_port(map) == lport);
	e |= odict_add_bool(ev, "rtp", job->rtp);
	e |= odict_add_int(ev, "ms", diag_job_ms(job));
	// An incomplete event is dropped, but the job is still finished below with a null event.
	if (e)
		ev = (struct odict *)mem_deref(ev);
	diag_result_send(job, ev);
}

int start_request(struct diag_job *job)
{
	// An unanswered request is sent at 0, 500, 1500 and 3500 ms and times out after about 5.5
	// seconds.
	const struct stun_conf conf = {STUN_RTO_MS, STUN_RC, STUN_RM, 39500,
				       0};
	int err = stun_alloc(&job->stun, &conf, nullptr, nullptr);
	if (!err)
		err = bind_socket(job);
	if (!err)
		err = stun_request(&job->ct, job->stun, IPPROTO_UDP, job->us,
				   &job->srv, 0, STUN_METHOD_BINDING, nullptr,
				   0, false, stun_resp, job, 0);
	return err;
}

void resolved(struct diag_job *job)
{
	if (job->res_err || !job->addrc) {
		diag_fail(job, "not_found", ENOENT);
		return;
	}
	// Only the first address is tried. The lookup was made without a service, so the port has to
	// be added.
	job->srv = job->addrv[0];
	sa_set_port(&job->srv, job->port);
	const int err = start_request(job);
	if (err)
		diag_fail(job, "failed", err);
}

} // namespace

int diag_cmd_stun(const struct odict *args, struct odict **data,
		  const char **error)
{
	char host[DIAG_HOST_MAX + 1];
	uint16_t port = 0;
	bool rtp = false;
	if (diag_stun_server_parse(odict_get_str(args, "server"), host,
				   sizeof(host), &port)) {
		*error = "invalid";
		return EINVAL;
	}
	(void)odict_get_bool(args, "rtp", &rtp);

	struct diag_job *job = nullptr;
	int err = diag_job_new(&job, "stun", data);
	if (err)
		return err;
	// The fields are filled before diag_resolve is called, since the worker thread reads the host
	// name from the job.
	str_ncpy(job->host, host, sizeof(job->host));
	job->port = port;
	job->rtp = rtp;
	return diag_job_started(job, data, diag_resolve(job, resolved));
}
