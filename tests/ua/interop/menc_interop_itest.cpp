// Media encryption against independent implementations over UDP on
// loopback: SDES-SRTP against libsrtp2, DTLS-SRTP against the handshake
// and key export of "openssl s_server" and "openssl s_client" (the media
// then checked with libsrtp2 under the keys that openssl exported). All
// four suites, protected by us and unprotected by the peer and the other
// way round, RTP and RTCP.
#include "../src/menc_pair.h"

#include <srtp2/srtp.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Suite {
	const char *sdes;      /* SDES name */
	const char *profile;   /* DTLS-SRTP profile */
	size_t key;            /* master key bytes */
	size_t salt;           /* master salt bytes */
	size_t tag;            /* SRTP tag bytes */
};

const Suite suites[] = {
	{"AES_CM_128_HMAC_SHA1_32", "SRTP_AES128_CM_SHA1_32", 16, 14, 4},
	{"AES_CM_128_HMAC_SHA1_80", "SRTP_AES128_CM_SHA1_80", 16, 14, 10},
	{"AEAD_AES_128_GCM", "SRTP_AEAD_AES_128_GCM", 16, 12, 16},
	{"AEAD_AES_256_GCM", "SRTP_AEAD_AES_256_GCM", 32, 12, 16},
};

/* One direction of libsrtp2 with the policy of RFC 4568 / RFC 5764 (an
 * 80-bit SRTCP tag under AES_CM_128_HMAC_SHA1_32). */
class Srtp2 {
public:
	Srtp2(const Suite &s, const std::vector<uint8_t> &key, bool inbound)
	{
		srtp_policy_t p = {};
		if (!strcmp(s.sdes, "AES_CM_128_HMAC_SHA1_32")) {
			srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&p.rtp);
			srtp_crypto_policy_set_rtcp_default(&p.rtcp);
		}
		else if (!strcmp(s.sdes, "AES_CM_128_HMAC_SHA1_80")) {
			srtp_crypto_policy_set_rtp_default(&p.rtp);
			srtp_crypto_policy_set_rtcp_default(&p.rtcp);
		}
		else if (s.key == 16) {
			srtp_crypto_policy_set_aes_gcm_128_16_auth(&p.rtp);
			srtp_crypto_policy_set_aes_gcm_128_16_auth(&p.rtcp);
		}
		else {
			srtp_crypto_policy_set_aes_gcm_256_16_auth(&p.rtp);
			srtp_crypto_policy_set_aes_gcm_256_16_auth(&p.rtcp);
		}
		key_ = key;
		p.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
		p.key = key_.data();
		p.window_size = 128;
		ok_ = srtp_create(&ctx_, &p) == srtp_err_status_ok;
	}
	~Srtp2()
	{
		if (ok_)
			srtp_dealloc(ctx_);
	}
	Srtp2(const Srtp2 &) = delete;
	Srtp2 &operator=(const Srtp2 &) = delete;

	bool ok() const { return ok_; }

	int protect(std::vector<uint8_t> &pkt, bool rtcp)
	{
		int len = (int)pkt.size();
		pkt.resize(pkt.size() + SRTP_MAX_TRAILER_LEN);
		const srtp_err_status_t st = rtcp
			? srtp_protect_rtcp(ctx_, pkt.data(), &len)
			: srtp_protect(ctx_, pkt.data(), &len);
		pkt.resize((size_t)len);
		return st;
	}

	int unprotect(std::vector<uint8_t> &pkt, bool rtcp)
	{
		int len = (int)pkt.size();
		const srtp_err_status_t st = rtcp
			? srtp_unprotect_rtcp(ctx_, pkt.data(), &len)
			: srtp_unprotect(ctx_, pkt.data(), &len);
		pkt.resize((size_t)len);
		return st;
	}

private:
	srtp_t ctx_ = nullptr;
	std::vector<uint8_t> key_;
	bool ok_ = false;
};

std::vector<uint8_t> rtp_packet(uint16_t seq, uint8_t fill)
{
	std::vector<uint8_t> p = {0x80, 0x00, (uint8_t)(seq >> 8),
				  (uint8_t)seq, 0, 0, 0, (uint8_t)seq,
				  0x12, 0x34, 0x56, 0x78};
	p.insert(p.end(), 160, fill);
	return p;
}

/* A receiver report without blocks. */
std::vector<uint8_t> rtcp_rr()
{
	return {0x80, 0xc9, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
}

/* The peer's UDP socket: what it receives, sorted into RTP and RTCP,
 * and, when relaying for openssl, DTLS passed between our stream and the
 * openssl process. */
class Peer {
public:
	Peer()
	{
		struct sa local;
		sa_set_str(&local, "127.0.0.1", 0);
		ok_ = udp_listen(&us_, &local, recv, this) == 0 &&
		      udp_local_get(us_, &laddr_) == 0;
	}
	~Peer() { mem_deref(us_); }
	Peer(const Peer &) = delete;
	Peer &operator=(const Peer &) = delete;

	bool ok() const { return ok_; }
	uint16_t port() const { return sa_port(&laddr_); }

	void relay(const struct sa &ours, const struct sa *openssl)
	{
		ours_ = ours;
		relaying_ = true;
		if (openssl)
			openssl_ = *openssl;
	}

	int send(const struct sa &dst, const std::vector<uint8_t> &pkt)
	{
		struct mbuf *mb = mbuf_alloc(pkt.size());
		(void)mbuf_write_mem(mb, pkt.data(), pkt.size());
		mb->pos = 0;
		const int err = udp_send(us_, &dst, mb);
		mem_deref(mb);
		return err;
	}

	std::vector<std::vector<uint8_t>> rtp, rtcp;

private:
	static void recv(const struct sa *src, struct mbuf *mb, void *arg)
	{
		Peer *p = (Peer *)arg;
		const uint8_t *b = mbuf_buf(mb);
		const size_t n = mbuf_get_left(mb);
		const bool from_ours = !p->relaying_ ||
			sa_cmp(src, &p->ours_, SA_ALL);

		if (from_ours && n > 1 && b[0] >= 128 && b[0] < 192) {
			auto &to = (b[1] >= 192 && b[1] < 224) ? p->rtcp : p->rtp;
			to.emplace_back(b, b + n);
			return;
		}
		if (!p->relaying_)
			return;
		if (from_ours) {
			if (sa_isset(&p->openssl_, SA_ALL))
				(void)udp_send(p->us_, &p->openssl_, mb);
			return;
		}
		p->openssl_ = *src;
		(void)udp_send(p->us_, &p->ours_, mb);
	}

	struct udp_sock *us_ = nullptr;
	struct sa laddr_;
	struct sa ours_;
	struct sa openssl_ = {};
	bool relaying_ = false;
	bool ok_ = false;
};

class MencInterop : public MencTest {
protected:
	static void SetUpTestSuite()
	{
		static const srtp_err_status_t st = srtp_init();
		ASSERT_EQ(srtp_err_status_ok, st);
	}

	/* The peer's offer: one audio line on the peer's port, multiplexed. */
	static std::string offer(uint16_t port, const char *proto,
				 const std::string &extra)
	{
		return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
		       "c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
		       "m=audio " + std::to_string(port) + " " + proto + " 0\r\n"
		       "a=rtpmap:0 PCMU/8000\r\na=rtcp-mux\r\n" + extra +
		       "a=sendrecv\r\n";
	}

	/* Media both ways through the peer's libsrtp2 contexts: ours
	 * protects, libsrtp2 unprotects, and the other way round. */
	void exchange(MencSide &ours, Peer &peer, Srtp2 &out, Srtp2 &in)
	{
		ASSERT_TRUE(out.ok());
		ASSERT_TRUE(in.ok());
		const struct sa dst = ours.local();
		for (uint16_t seq = 1; seq <= 3; seq++) {
			std::vector<uint8_t> p = rtp_packet(seq, 0x77);
			ASSERT_EQ(0, out.protect(p, false));
			ASSERT_EQ(0, peer.send(dst, p));
		}
		std::vector<uint8_t> rr = rtcp_rr();
		ASSERT_EQ(0, out.protect(rr, true));
		ASSERT_EQ(0, peer.send(dst, rr));

		ASSERT_EQ(0, ours.send(3, 0x88));
		ASSERT_EQ(0, stream_start_rtcp(ours.strm));
		ASSERT_TRUE(loop_.run_until([&] {
			return ours.payloads.size() == 3 && ours.rtcp > 0 &&
			       peer.rtp.size() == 3 && !peer.rtcp.empty();
		})) << ours.payloads.size() << " " << ours.rtcp << " "
		    << peer.rtp.size() << " " << peer.rtcp.size();

		EXPECT_EQ(std::vector<uint8_t>(160, 0x77), ours.payloads[2]);
		for (std::vector<uint8_t> &p : peer.rtp) {
			ASSERT_EQ(0, in.unprotect(p, false));
			ASSERT_EQ(12u + 160, p.size());
			EXPECT_EQ(std::vector<uint8_t>(160, 0x88),
				  std::vector<uint8_t>(p.begin() + 12, p.end()));
		}
		ASSERT_EQ(0, in.unprotect(peer.rtcp[0], true));
		EXPECT_GE(peer.rtcp[0][1], 200);   /* SR, RR, SDES, BYE or APP */
		EXPECT_LE(peer.rtcp[0][1], 204);
		EXPECT_TRUE(ours.errors.empty());
	}
};

std::vector<uint8_t> b64_decode(const std::string &s)
{
	std::vector<uint8_t> out(64);
	size_t n = out.size();
	EXPECT_EQ(0, base64_decode(s.c_str(), s.size(), out.data(), &n));
	out.resize(n);
	return out;
}

TEST_F(MencInterop, SdesWithLibsrtp2Integration)
{
	for (const Suite &s : suites) {
		SCOPED_TRACE(s.sdes);
		Peer peer;
		ASSERT_TRUE(peer.ok());

		std::vector<uint8_t> peer_key(s.key + s.salt);
		for (size_t i = 0; i < peer_key.size(); i++)
			peer_key[i] = (uint8_t)(i * 37 + 11);
		char b64[80];
		size_t n = sizeof(b64);
		ASSERT_EQ(0, base64_encode(peer_key.data(), peer_key.size(), b64,
					   &n));

		auto ours = make("bob", "srtp", false);
		const std::string crypto = std::string("a=crypto:4 ") + s.sdes +
			" inline:" + std::string(b64, n) + "\r\n";
		ASSERT_EQ(0, apply(*ours, offer(peer.port(), "RTP/SAVP", crypto),
				   true));
		ASSERT_EQ(std::vector<std::string>{std::string("Secure audio,") +
						   s.sdes}, ours->events);

		const std::string answered = attrs(encode(*ours, false),
						   "crypto").at(0);
		const std::string prefix = std::string("4 ") + s.sdes + " inline:";
		ASSERT_EQ(0u, answered.find(prefix)) << answered;
		const std::vector<uint8_t> our_key =
			b64_decode(answered.substr(prefix.size()));
		ASSERT_EQ(s.key + s.salt, our_key.size());

		Srtp2 out(s, peer_key, false), in(s, our_key, true);
		exchange(*ours, peer, out, in);
	}
}

const char accept[] = "ACCEPT 127.0.0.1:";
const char keying[] = "Keying material: ";
const char digits[] = "0123456789";
const char hexdigits[] = "0123456789ABCDEF";

/* An openssl process; its output goes to a file that the test reads. */
class Openssl {
public:
	Openssl(const std::vector<std::string> &args, const std::string &out)
		: out_(out)
	{
		/* Nothing of an earlier process may be read as this one's. */
		(void)unlink(out.c_str());
		int fds[2];
		if (pipe(fds))
			return;
		pid_ = fork();
		if (pid_ == 0) {
			dup2(fds[0], 0);
			const int fd = ::open(out.c_str(),
					      O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(fd, 1);
			dup2(fd, 2);
			std::vector<char *> argv;
			argv.push_back((char *)"openssl");
			for (const std::string &a : args)
				argv.push_back((char *)a.c_str());
			argv.push_back(nullptr);
			execvp("openssl", argv.data());
			_exit(127);
		}
		close(fds[0]);
		stdin_ = fds[1];   /* kept open: the tool ends at EOF */
	}
	~Openssl()
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
		}
		if (stdin_ >= 0)
			close(stdin_);
	}
	Openssl(const Openssl &) = delete;
	Openssl &operator=(const Openssl &) = delete;

	std::string output() const
	{
		std::ifstream f(out_);
		std::stringstream ss;
		ss << f.rdbuf();
		return ss.str();
	}

	/* The text after the first `prefix` of the output, up to the first
	 * character outside `chars`; empty until all of it was written. */
	std::string find(const std::string &prefix, const char *chars) const
	{
		const std::string text = output();
		const size_t pos = text.find(prefix);
		if (pos == std::string::npos)
			return "";
		const size_t start = pos + prefix.size();
		const size_t end = text.find_first_not_of(chars, start);
		return end == std::string::npos ? ""
						: text.substr(start, end - start);
	}

private:
	std::string out_;
	pid_t pid_ = -1;
	int stdin_ = -1;
};

class DtlsInterop : public MencInterop {
protected:
	void SetUp() override
	{
		MencInterop::SetUp();
		char tmpl[] = "/tmp/svilo-dtls-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl));
		dir_ = tmpl;
		const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt "
			"ec_paramgen_curve:prime256v1 -nodes -keyout " + dir_ +
			"/key.pem -out " + dir_ + "/cert.pem -subj /CN=peer "
			"-days 2 >/dev/null 2>&1 && openssl x509 -in " + dir_ +
			"/cert.pem -noout -fingerprint -sha256 > " + dir_ +
			"/fp.txt";
		ASSERT_EQ(0, system(cmd.c_str()));
		std::ifstream f(dir_ + "/fp.txt");
		std::string line;
		std::getline(f, line);
		fingerprint_ = line.substr(line.find('=') + 1);
		ASSERT_EQ(95u, fingerprint_.size()) << line;
	}

	void TearDown() override
	{
		const std::string cmd = "rm -rf " + dir_;
		(void)system(cmd.c_str());
		MencInterop::TearDown();
	}

	std::vector<std::string> tls_args(const Suite &s)
	{
		return {"-dtls", "-cert", dir_ + "/cert.pem", "-key",
			dir_ + "/key.pem", "-use_srtp", s.profile,
			"-keymatexport", "EXTRACTOR-dtls_srtp",
			"-keymatexportlen",
			std::to_string(2 * (s.key + s.salt))};
	}

	std::string peer_offer(const Peer &peer, const char *setup)
	{
		return offer(peer.port(), "UDP/TLS/RTP/SAVPF",
			     std::string("a=setup:") + setup +
			     "\r\na=fingerprint:sha-256 " + fingerprint_ +
			     "\r\n");
	}

	/* The openssl side's keys (RFC 5764 4.2): the exported material is
	 * client key, server key, client salt, server salt. */
	static std::vector<uint8_t> key_of(const Suite &s,
					   const std::vector<uint8_t> &km,
					   bool client)
	{
		const size_t k = s.key, t = s.salt;
		std::vector<uint8_t> key(km.begin() + (client ? 0 : k),
					 km.begin() + (client ? k : 2 * k));
		key.insert(key.end(), km.begin() + 2 * k + (client ? 0 : t),
			   km.begin() + 2 * k + (client ? t : 2 * t));
		return key;
	}

	static std::vector<uint8_t> hex(const std::string &h)
	{
		std::vector<uint8_t> out;
		for (size_t i = 0; i + 1 < h.size(); i += 2)
			out.push_back((uint8_t)std::stoi(h.substr(i, 2), nullptr,
							16));
		return out;
	}

	/* The address of an openssl server once it listens. */
	void listening(const Openssl &server, struct sa *addr)
	{
		ASSERT_TRUE(loop_.run_until([&] {
			return !server.find(accept, digits).empty();
		}));
		sa_set_str(addr, "127.0.0.1",
			   (uint16_t)std::stoi(server.find(accept, digits)));
	}

	/* Our side secure after the handshake with the openssl process
	 * `tool`, then media both ways under the keys that tool exported:
	 * the peer sends with the client's keys when it is the client. */
	void exchange_exported(MencSide &ours, Peer &peer, const Openssl &tool,
			       const Suite &s, bool peer_is_client)
	{
		ASSERT_TRUE(loop_.run_until([&] {
			return !ours.events.empty() || !ours.errors.empty();
		}, 10000)) << tool.output() << dump();
		ASSERT_EQ(std::vector<std::string>{"Secure audio,RTP"},
			  ours.events) << tool.output();
		ASSERT_TRUE(loop_.run_until([&] {
			return tool.find(keying, hexdigits).size() ==
			       4 * (s.key + s.salt);
		})) << tool.output();

		const std::vector<uint8_t> km =
			hex(tool.find(keying, hexdigits));
		ASSERT_EQ(2 * (s.key + s.salt), km.size());
		Srtp2 out(s, key_of(s, km, peer_is_client), false);
		Srtp2 in(s, key_of(s, km, !peer_is_client), true);
		exchange(ours, peer, out, in);
	}

	/* Our side's encryption log, for a failure's message. */
	std::string dump()
	{
		std::string out;
		for (const std::string &l : log_.texts())
			if (l.find("srtp") != std::string::npos)
				out += l;
		return out;
	}

	std::string dir_;
	std::string fingerprint_;
};

TEST_F(DtlsInterop, OursIsClientOfOpensslServerIntegration)
{
	for (const Suite &s : suites) {
		SCOPED_TRACE(s.profile);
		std::vector<std::string> args = {"s_server", "-accept",
						 "127.0.0.1:0", "-verify", "1"};
		for (const std::string &a : tls_args(s))
			args.push_back(a);
		Openssl server(args, dir_ + "/server.out");
		struct sa srv;
		ASSERT_NO_FATAL_FAILURE(listening(server, &srv));

		Peer peer;
		auto ours = make("bob", "dtls_srtp", false);
		peer.relay(ours->local(), &srv);
		ASSERT_EQ(0, apply(*ours, peer_offer(peer, "actpass"), true));
		EXPECT_EQ(std::vector<std::string>{"active"},
			  attrs(encode(*ours, false), "setup"));
		ASSERT_NO_FATAL_FAILURE(
			exchange_exported(*ours, peer, server, s, false));
	}
}

TEST_F(DtlsInterop, OursIsServerOfOpensslClientIntegration)
{
	for (const Suite &s : suites) {
		SCOPED_TRACE(s.profile);
		Peer peer;
		auto ours = make("bob", "dtls_srtp", false);
		peer.relay(ours->local(), nullptr);
		ASSERT_EQ(0, apply(*ours, peer_offer(peer, "active"), true));
		EXPECT_EQ(std::vector<std::string>{"passive"},
			  attrs(encode(*ours, false), "setup"));

		std::vector<std::string> args = {
			"s_client", "-connect",
			"127.0.0.1:" + std::to_string(peer.port())};
		for (const std::string &a : tls_args(s))
			args.push_back(a);
		Openssl client(args, dir_ + "/client.out");
		ASSERT_NO_FATAL_FAILURE(
			exchange_exported(*ours, peer, client, s, true));
	}
}

/* Servers whose handshake gives no keys: one that agrees on no SRTP
 * profile, and one that refuses our self-signed certificate and so closes
 * the handshake. The call hears of it instead of waiting. */
TEST_F(DtlsInterop, HandshakeWithoutKeysEndsTheCallIntegration)
{
	const std::vector<std::string> extra[] = {
		{},
		{"-use_srtp", "SRTP_AES128_CM_SHA1_80", "-Verify", "1",
		 "-verify_return_error"},
	};
	for (const auto &e : extra) {
		SCOPED_TRACE(e.size());
		std::vector<std::string> args = {
			"s_server", "-dtls", "-accept", "127.0.0.1:0", "-cert",
			dir_ + "/cert.pem", "-key", dir_ + "/key.pem"};
		args.insert(args.end(), e.begin(), e.end());
		Openssl server(args, dir_ + "/server.out");
		struct sa srv;
		ASSERT_NO_FATAL_FAILURE(listening(server, &srv));

		Peer peer;
		auto ours = make("bob", "dtls_srtp", false);
		peer.relay(ours->local(), &srv);
		ASSERT_EQ(0, apply(*ours, peer_offer(peer, "passive"), true));
		ASSERT_TRUE(loop_.run_until([&] {
			return !ours->errors.empty();
		}, 10000)) << server.output() << dump();
		EXPECT_NE(0, ours->errors[0]);
		EXPECT_TRUE(ours->events.empty());
		EXPECT_FALSE(stream_is_ready(ours->strm));
	}
}

} // namespace
