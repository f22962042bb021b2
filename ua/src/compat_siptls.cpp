// The server's name on SIP over TLS, which libre 1.1.0's transport never
// checks; see compat.h. Each TLS connection that the SIP stack opens gets
// a helper layer above libre's TLS layer, which sees every message in
// clear before it is encrypted: a request goes on only when the server's
// certificate names the host it is routed to.
#include "compat.h"
#include "log.h"
#include "tlsname.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

extern "C" {
int __real_tls_start_tcp(struct tls_conn **ptc, struct tls *tls,
			 struct tcp_conn *tcp, int layer);
int __wrap_tls_start_tcp(struct tls_conn **ptc, struct tls *tls,
			 struct tcp_conn *tcp, int layer);
}

namespace {

const struct tls *checked_tls;

/* libre gives no way from its TLS connection to the OpenSSL session: the
 * session created while tls_start_tcp runs is caught as OpenSSL makes its
 * extra data. */
thread_local bool opening;
thread_local SSL *opened;

thread_local char refusal[256];

void on_ssl_new(void *parent, void *, CRYPTO_EX_DATA *, int, long, void *)
{
	if (opening)
		opened = (SSL *)parent;
}

/* The session's extra data: its TCP connection (borrowed; it outlives the
 * session, which libre's TLS connection on it owns), cleared when the
 * connection is given up. */
int tcp_index(void)
{
	static const int index = SSL_get_ex_new_index(0, nullptr, on_ssl_new,
						      nullptr, nullptr);
	return index;
}

bool pass_estab(int *, bool, void *)
{
	return false;
}

bool pass_recv(int *, struct mbuf *, bool *, void *)
{
	return false;
}

bool is_response_or_keepalive(const struct mbuf *mb)
{
	static const char response[] = "SIP/2.0 ";
	const size_t n = sizeof(response) - 1;
	const uint8_t *p = mbuf_buf(mb);
	const size_t left = mbuf_get_left(mb);
	if (left >= n && !memcmp(p, response, n))
		return true;
	for (size_t i = 0; i < left; i++)
		if (p[i] != '\r' && p[i] != '\n')
			return false;
	return true;
}

struct tcp_conn *session_tcp(const SSL *ssl)
{
	return (struct tcp_conn *)SSL_get_ex_data(ssl, tcp_index());
}

/* Gives the connection up: nothing more is sent on it, and libre closes
 * it as it reads its end. Keeps the reason for siptls_print_error. */
void refuse(SSL *ssl, struct tcp_conn *tcp, const struct pl *host,
	    const X509 *cert)
{
	struct sa peer;
	sa_init(&peer, AF_UNSPEC);
	(void)tcp_conn_peer_get(tcp, &peer);
	_warning("sip tls: %J: the server's certificate is not for '%r' "
		 "(it names %H): connection closed\n", &peer, host,
		 tlsname_print, cert);
	(void)re_snprintf(refusal, sizeof(refusal),
			  "TLS: the server's certificate is not for %r", host);
	(void)SSL_set_ex_data(ssl, tcp_index(), nullptr);
	(void)shutdown(tcp_conn_fd(tcp), SHUT_RD);
}

/* Sends a request on only when the session's certificate names its host;
 * a request that can't be read is not sent either, nor anything on a
 * connection given up. */
bool send_checked(int *err, struct mbuf *mb, void *arg)
{
	SSL *ssl = (SSL *)arg;
	struct tcp_conn *tcp = session_tcp(ssl);
	if (!tcp) {
		*err = SIPTLS_ENAME;
		return true;
	}
	if (SSL_is_server(ssl) || is_response_or_keepalive(mb))
		return false;

	const size_t pos = mb->pos;
	struct sip_msg *msg = nullptr;
	struct pl host = PL("(unreadable request)");
	const bool readable = !sip_msg_decode(&msg, mb) &&
			      !tlsname_request_host(msg, &host);
	mb->pos = pos;
	const X509 *cert = SSL_get0_peer_certificate(ssl);
	const bool ok = readable && tlsname_match(cert, &host);
	if (!ok) {
		refuse(ssl, tcp, &host, cert);
		*err = SIPTLS_ENAME;
	}
	mem_deref(msg);
	return !ok;
}

/* Puts the check above the TLS layer of a connection just opened. */
int watch(struct tcp_conn *tcp, int tls_layer)
{
	if (!opened) {
		_warning("sip tls: no TLS session to check the server's "
			 "name on\n");
		return EPROTO;
	}
	if (!SSL_set_ex_data(opened, tcp_index(), tcp))
		return ENOMEM;
	/* The connection's helper list owns the helper and releases it
	 * with the connection. */
	struct tcp_helper *th = nullptr;
	return tcp_register_helper(&th, tcp, tls_layer + 1, pass_estab,
				   send_checked, pass_recv, opened);
}

} // namespace

int __wrap_tls_start_tcp(struct tls_conn **ptc, struct tls *tls,
			 struct tcp_conn *tcp, int layer)
{
	if (!tls || tls != checked_tls)
		return __real_tls_start_tcp(ptc, tls, tcp, layer);

	opening = true;
	opened = nullptr;
	int err = __real_tls_start_tcp(ptc, tls, tcp, layer);
	opening = false;
	if (!err) {
		err = watch(tcp, layer);
		if (err)
			*ptc = (struct tls_conn *)mem_deref(*ptc);
	}
	opened = nullptr;
	return err;
}

void siptls_check_names(const struct tls *tls)
{
	if (tls)
		(void)tcp_index();
	checked_tls = tls;
}

int siptls_print_error(struct re_printf *pf, const int *err)
{
	if (*err == SIPTLS_ENAME && refusal[0])
		return re_hprintf(pf, "%s", refusal);
	return re_hprintf(pf, "%m", *err);
}
