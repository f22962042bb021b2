// What a request sent over SIP over TLS costs for the check of the server's
// name before it goes out: reading the request (decode), finding the host
// it is routed to and holding that host against the certificate's names,
// for a REGISTER through an outbound proxy and a certificate with three
// subjectAltName entries.
#include "certs.h"
#include "tlsname.h"

#include <benchmark/benchmark.h>

#include <openssl/pem.h>

#include <string>

namespace {

const char request[] =
	"REGISTER sip:example.test;transport=tls SIP/2.0\r\n"
	"Via: SIP/2.0/TLS 192.0.2.10:5061;branch=z9hG4bK6b1f0c2e9a7d;rport\r\n"
	"Route: <sip:proxy.example.test:5061;transport=tls;lr>\r\n"
	"Max-Forwards: 70\r\n"
	"To: <sip:alice@example.test>\r\n"
	"From: \"Alice\" <sip:alice@example.test>;tag=8f2a61c0b3e94d57\r\n"
	"Call-ID: 4c3e1a9b7f2d6e80a5b4c3d2e1f0a9b8\r\n"
	"CSeq: 17 REGISTER\r\n"
	"Allow: INVITE,ACK,BYE,CANCEL,OPTIONS,NOTIFY,SUBSCRIBE,REFER,INFO,MESSAGE\r\n"
	"Contact: <sip:alice-3f2a@192.0.2.10:5061;transport=tls>;expires=3600;"
	"+sip.instance=\"<urn:uuid:9b1d7c4e-2a3f-4e5d-8c6b-7a9f0e1d2c3b>\"\r\n"
	"User-Agent: Sulvan Ilo\r\n"
	"Content-Length: 0\r\n\r\n";

X509 *server_cert()
{
	const svc::Cert ca = svc::Cert::authority("Bench Authority");
	const svc::Cert cert = svc::Cert::server(
		ca, {"sip.example.test", "proxy.example.test", "192.0.2.5"});
	const std::string pem = cert.cert_pem();
	BIO *bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
	X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
	BIO_free(bio);
	return x;
}

void BM_RequestNameCheck(benchmark::State &state)
{
	X509 *cert = server_cert();
	struct mbuf *mb = mbuf_alloc(sizeof(request));
	(void)mbuf_write_str(mb, request);
	if (!cert || !mb) {
		state.SkipWithError("no certificate or buffer");
		return;
	}
	for (auto _ : state) {
		mb->pos = 0;
		struct sip_msg *msg = nullptr;
		struct pl host = PL_INIT;
		const bool ok = !sip_msg_decode(&msg, mb) &&
				!tlsname_request_host(msg, &host) &&
				tlsname_match(cert, &host);
		mem_deref(msg);
		if (!ok) {
			state.SkipWithError("the request's host was refused");
			break;
		}
	}
	mem_deref(mb);
	X509_free(cert);
}
BENCHMARK(BM_RequestNameCheck);

/* The comparison alone, the request already read. */
void BM_NameMatch(benchmark::State &state)
{
	X509 *cert = server_cert();
	const struct pl host = PL("proxy.example.test");
	for (auto _ : state)
		benchmark::DoNotOptimize(tlsname_match(cert, &host));
	X509_free(cert);
}
BENCHMARK(BM_NameMatch);

} // namespace

BENCHMARK_MAIN();
