// The local service's HTTPS transport.
#include "https_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svc {

namespace {

const char *reason(int status)
{
	switch (status) {
	case 101: return "Switching Protocols";
	case 200: return "OK";
	case 201: return "Created";
	case 204: return "No Content";
	case 302: return "Found";
	case 304: return "Not Modified";
	case 400: return "Bad Request";
	case 401: return "Unauthorized";
	case 403: return "Forbidden";
	case 404: return "Not Found";
	case 409: return "Conflict";
	case 410: return "Gone";
	case 429: return "Too Many Requests";
	case 500: return "Internal Server Error";
	case 503: return "Service Unavailable";
	default:  return "Status";
	}
}

// Decodes a query value: "a%20b+c" gives "a b c". A percent sign without two hex digits after it
// stays as it is, so "100%" is unchanged.
std::string pct_decode(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] == '+')
			out += ' ';
		else if (s[i] == '%' && i + 2 < s.size() + 0 &&
			 isxdigit((unsigned char)s[i + 1]) &&
			 isxdigit((unsigned char)s[i + 2])) {
			out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
			// Skips the two digits; the loop's own step passes the percent sign.
			i += 2;
		}
		else
			out += s[i];
	}
	return out;
}

/* Reads from ssl until buf holds n bytes more than from; false at the end. */
bool fill(SSL *ssl, std::string &buf, size_t want)
{
	// want is the total size buf must reach, not an amount to add, and the last read may take it
	// beyond that. The surplus stays in buf for the caller.
	char tmp[16384];
	while (buf.size() < want) {
		const int n = SSL_read(ssl, tmp, sizeof(tmp));
		if (n <= 0)
			return false;
		buf.append(tmp, (size_t)n);
	}
	return true;
}

// Loops because SSL_write may report fewer bytes than asked. With size 0 it succeeds without
// calling SSL_write at all.
bool write_bytes(SSL *ssl, const char *data, size_t size)
{
	size_t off = 0;
	while (off < size) {
		const int n = SSL_write(ssl, data + off, (int)(size - off));
		if (n <= 0)
			return false;
		off += (size_t)n;
	}
	return true;
}

bool write_all(SSL *ssl, const std::string &data)
{
	return write_bytes(ssl, data.data(), data.size());
}

/* Parses one request from buf (reading more as needed); false when the
 * connection ended or the request was malformed. */
bool read_request(SSL *ssl, std::string &buf, Request &req)
{
	size_t end;
	// buf can already hold a whole request, left from the read before, and then nothing is read
	// here. Asking for one byte more than it has takes whatever comes next. A head still
	// unfinished beyond 64 KiB ends the connection.
	while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
		if (buf.size() > 65536 || !fill(ssl, buf, buf.size() + 1))
			return false;
	}
	const std::string head = buf.substr(0, end);
	// What remains is the body or the start of the next request.
	buf.erase(0, end + 4);

	size_t pos = head.find("\r\n");
	const std::string first = head.substr(0, pos);
	// The target lies between the first and the last space: "GET /a?b=1 HTTP/1.1" gives method
	// "GET", path "/a" and query "b=1". A line with fewer than two spaces is refused.
	const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
	if (sp1 == std::string::npos || sp2 == sp1)
		return false;
	req = Request();
	req.method = first.substr(0, sp1);
	req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
	const size_t q = req.target.find('?');
	req.path = req.target.substr(0, q);
	req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
	// pos is the line break before the header to read. The head was cut before its final break, so
	// the last header ends at npos, and without headers the loop doesn't run.
	while (pos != std::string::npos) {
		const size_t next = head.find("\r\n", pos + 2);
		const std::string line = head.substr(pos + 2, next == std::string::npos
						     ? std::string::npos : next - pos - 2);
		pos = next;
		const size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		std::string v = line.substr(colon + 1);
		while (!v.empty() && v.front() == ' ')
			v.erase(0, 1);
		req.headers.emplace_back(line.substr(0, colon), v);
	}
	const std::string cl = req.header("Content-Length");
	if (!cl.empty()) {
		const size_t len = std::stoul(cl);
		// A body above 64 MiB ends the connection before any more of it is read.
		if (len > 64u << 20 || !fill(ssl, buf, len))
			return false;
		req.body = buf.substr(0, len);
		buf.erase(0, len);
	}
	return true;
}

std::string render(const Response &rsp, bool head_only)
{
	std::string out = "HTTP/1.1 " + std::to_string(rsp.status) + " " +
			  reason(rsp.status) + "\r\n";
	// These statuses carry no body in HTTP, so neither the body nor a length is written, whatever
	// the response holds.
	const bool bodyless = rsp.status == 304 || rsp.status == 204 ||
			      rsp.status == 101;
	if (!rsp.body.empty() && !bodyless)
		out += "Content-Type: " + rsp.ctype + "\r\n";
	for (const auto &h : rsp.headers)
		out += h.first + ": " + h.second + "\r\n";
	if (bodyless) {
		out += "\r\n";
		return out;
	}
	if (rsp.chunked) {
		out += "Transfer-Encoding: chunked\r\n\r\n";
		// Pieces of 7 bytes make the client put the body together itself: 16 bytes go out as
		// chunks of 7, 7 and 2, then the empty chunk that ends them.
		for (size_t off = 0; off < rsp.body.size(); off += 7) {
			const std::string part = rsp.body.substr(off, 7);
			char len[16];
			snprintf(len, sizeof(len), "%zx\r\n", part.size());
			out += len + part + "\r\n";
		}
		out += "0\r\n\r\n";
		return out;
	}
	out += "Content-Length: " + std::to_string(rsp.body.size()) + "\r\n\r\n";
	// A HEAD reply still states the length that the body would have.
	if (!head_only)
		out += rsp.body;
	return out;
}

/* Sends the head of a file response, then the file's bytes up to the
 * response's cut; false when the connection must end. */
bool send_file(SSL *ssl, const Response &rsp, bool head_only)
{
	FILE *f = fopen(rsp.file.c_str(), "rb");
	if (!f) {
		// A file that can't be opened gives a plain 404, after which the connection can go on.
		Response missing;
		missing.status = 404;
		return write_all(ssl, render(missing, head_only));
	}
	fseek(f, 0, SEEK_END);
	const uint64_t size = (uint64_t)ftell(f);
	fseek(f, 0, SEEK_SET);
	Response head = rsp;
	head.headers.emplace_back("Content-Type", rsp.ctype);
	head.headers.emplace_back("Content-Length", std::to_string(size));
	// render() sees an empty body and adds its own "Content-Length: 0" last. That line is cut out
	// again so that only the file's real size remains; searching from the end spares the real
	// header when the file is empty too.
	std::string out = render(head, true);
	out.erase(out.rfind("Content-Length: 0\r\n"), strlen("Content-Length: 0\r\n"));
	bool ok = write_all(ssl, out);
	uint64_t sent = 0;
	// One buffer per connection thread, kept off its stack.
	static thread_local char chunk[256 * 1024];
	const uint64_t end = head_only ? 0 : std::min(size, rsp.cut_after);
	while (ok && sent < end) {
		// Reads stop exactly at pause_after, or the equality test below would miss it. With 300000
		// and a large file, the reads are 262144 and 37856 bytes, then the pause, then the rest.
		const uint64_t limit = sent < rsp.pause_after ? std::min(end, rsp.pause_after) : end;
		const size_t want = (size_t)std::min<uint64_t>(sizeof(chunk), limit - sent);
		const size_t n = fread(chunk, 1, want, f);
		if (n == 0)
			break;
		ok = write_bytes(ssl, chunk, n);
		sent += n;
		if (ok && sent == rsp.pause_after && rsp.pause)
			rsp.pause();
	}
	fclose(f);
	// After a cut the client still waits for the announced bytes, so the connection can't carry
	// another reply and must end.
	return ok && (head_only || sent == size);
}

/* Sends the head of a streamed response, then its chunks as they are
 * made; false when the connection must end. */
bool send_stream(SSL *ssl, const Response &rsp, bool head_only,
		 const std::atomic<bool> &running)
{
	Response head = rsp;
	head.body.clear();
	head.chunked = true;
	head.headers.emplace_back("Content-Type", rsp.ctype);
	std::string out = render(head, true);
	// With an empty body, render() ends in the closing chunk at once. It is removed here and sent
	// after the last part instead.
	out.erase(out.rfind("0\r\n\r\n"));
	if (!write_all(ssl, out))
		return false;
	if (head_only)
		return write_all(ssl, "0\r\n\r\n");
	bool more = true;
	std::string part;
	while (more && running) {
		part.clear();
		more = rsp.stream(part);
		char len[20];
		snprintf(len, sizeof(len), "%zx\r\n", part.size());
		// An empty part is not sent, because a chunk of length zero would end the body.
		if (!part.empty() && !write_all(ssl, len + part + "\r\n"))
			return false;
	}
	// When the server stops midway, the closing chunk is withheld, so the client can tell that the
	// body is incomplete.
	return more ? false : write_all(ssl, "0\r\n\r\n");
}

} // namespace

Response paced_body(size_t part, std::chrono::milliseconds every,
		    uint64_t total, const std::string &ctype)
{
	Response r{200, "", ctype};
	// The count is shared because copying a Response copies its stream function, and the copies
	// must go on from the same point. With part 1000 and total 2500, the calls give 1000, 1000 and
	// 500 bytes, and the third returns false.
	auto sent = std::make_shared<uint64_t>(0);
	r.stream = [part, every, total, sent](std::string &out) {
		std::this_thread::sleep_for(every);
		out.assign((size_t)std::min<uint64_t>(part, total - *sent), 'x');
		*sent += out.size();
		return *sent < total;
	};
	return r;
}

// The first header of that name wins, in any letter case. "" can mean absent or empty;
// has_header() tells them apart.
std::string Request::header(const std::string &name) const
{
	for (const auto &h : headers)
		if (!strcasecmp(h.first.c_str(), name.c_str()))
			return h.second;
	return "";
}

bool Request::has_header(const std::string &name) const
{
	for (const auto &h : headers)
		if (!strcasecmp(h.first.c_str(), name.c_str()))
			return true;
	return false;
}

std::string Request::param(const std::string &name) const
{
	size_t pos = 0;
	while (pos <= query.size()) {
		const size_t amp = query.find('&', pos);
		const std::string kv = query.substr(pos, amp == std::string::npos
					  ? std::string::npos : amp - pos);
		const size_t eq = kv.find('=');
		// Names are compared as they stand in the query, and only the value is decoded. The first
		// match wins; a name without "=" gives "".
		if (kv.substr(0, eq) == name)
			return eq == std::string::npos ? "" : pct_decode(kv.substr(eq + 1));
		if (amp == std::string::npos)
			break;
		pos = amp + 1;
	}
	return "";
}

bool Upgraded::read(std::string &buf, int timeout_ms)
{
	// Bytes that came in together with the upgrade request are handed out first, since the socket
	// won't deliver them again.
	if (!rest_.empty()) {
		buf += rest_;
		rest_.clear();
		return true;
	}
	SSL *ssl = (SSL *)ssl_;
	// Bytes that OpenSSL has already decrypted don't show up in poll(), so waiting on the socket
	// then could stall with data at hand.
	if (!SSL_pending(ssl)) {
		struct pollfd pfd = {fd_, POLLIN, 0};
		const int n = poll(&pfd, 1, timeout_ms);
		// A timeout is no failure: buf is unchanged and the result stays true while the server
		// runs.
		if (n == 0)
			return *running_;
		if (n < 0)
			return false;
	}
	char tmp[16384];
	const int n = SSL_read(ssl, tmp, sizeof(tmp));
	if (n <= 0)
		return false;
	buf.append(tmp, (size_t)n);
	return *running_;
}

bool Upgraded::write(const std::string &data)
{
	return *running_ && write_all((SSL *)ssl_, data);
}

bool HttpsServer::start(const std::string &cert_pem, const std::string &key_pem,
			Handler handler, int port)
{
	SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
	if (!ctx)
		return false;
	ctx_ = ctx;
	BIO *cb = BIO_new_mem_buf(cert_pem.data(), (int)cert_pem.size());
	X509 *cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
	// The context takes its own reference to the certificate, so ours is freed; likewise with the
	// key below. The first PEM block is the server's certificate, those after it the chain.
	bool ok = cert && SSL_CTX_use_certificate(ctx, cert) == 1;
	X509_free(cert);
	while (ok && (cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr)))
		SSL_CTX_add_extra_chain_cert(ctx, cert);  /* takes it */
	BIO_free(cb);
	BIO *kb = BIO_new_mem_buf(key_pem.data(), (int)key_pem.size());
	EVP_PKEY *key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
	ok = ok && key && SSL_CTX_use_PrivateKey(ctx, key) == 1;
	EVP_PKEY_free(key);
	BIO_free(kb);
	// The loop over the chain ends on a failed read, which leaves an error queued; it would
	// confuse later OpenSSL calls on this thread.
	ERR_clear_error();
	if (!ok) {
		stop();
		return false;
	}

	lfd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	const int one = 1;
	setsockopt(lfd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	struct sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sin.sin_port = htons((uint16_t)port);
	socklen_t len = sizeof(sin);
	// Port 0 lets the system choose a free one, and getsockname() then tells which.
	if (lfd_ < 0 || bind(lfd_, (struct sockaddr *)&sin, sizeof(sin)) ||
	    listen(lfd_, 64) ||
	    getsockname(lfd_, (struct sockaddr *)&sin, &len)) {
		stop();
		return false;
	}
	port_ = ntohs(sin.sin_port);
	handler_ = std::move(handler);
	// Set before the thread starts, as accept_loop() ends at once while running_ is false.
	running_ = true;
	acceptor_ = std::thread([this] { accept_loop(); });
	return true;
}

// The order matters: running_ is cleared first, the shutdown wakes accept4(), and the listening
// socket is closed only once its thread is gone. No connection can then be added while the list is
// emptied. start() also calls this to clean up after a failure.
void HttpsServer::stop()
{
	running_ = false;
	if (lfd_ >= 0)
		shutdown(lfd_, SHUT_RDWR);
	if (acceptor_.joinable())
		acceptor_.join();
	if (lfd_ >= 0)
		close(lfd_);
	lfd_ = -1;
	std::list<std::pair<int, std::thread>> conns;
	{
		std::lock_guard<std::mutex> g(lock_);
		conns.swap(conns_);
		for (auto &c : conns)
			if (c.first >= 0)
				shutdown(c.first, SHUT_RDWR);
	}
	// Joined without lock_, because each connection thread needs it to finish. The TLS context
	// goes last, after its users.
	for (auto &c : conns)
		if (c.second.joinable())
			c.second.join();
	SSL_CTX_free((SSL_CTX *)ctx_);
	ctx_ = nullptr;
}

void HttpsServer::accept_loop()
{
	while (running_) {
		const int fd = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0) {
			if (!running_)
				break;
			continue;
		}
		std::lock_guard<std::mutex> g(lock_);
		if (!running_) {
			close(fd);
			break;
		}
		// Joins connections that have ended, so their threads don't pile up. Waiting under lock_
		// is possible because such a thread set its -1 under the same lock and no longer needs it.
		for (auto it = conns_.begin(); it != conns_.end();) {
			if (it->first >= 0) {
				++it;
				continue;
			}
			it->second.join();  /* ended: it only closes its socket */
			it = conns_.erase(it);
		}
		// The entry and its thread are stored under one lock, so a connection that ends at once
		// still finds its entry to mark.
		conns_.emplace_back(fd, std::thread());
		conns_.back().second = std::thread([this, fd] { serve(fd); });
	}
}

void HttpsServer::serve(int fd)
{
	/* A client that goes away mid-reply makes the next write raise
	 * SIGPIPE, which would end the whole process: this thread keeps it
	 * blocked, so that the write fails (EPIPE) and the connection ends.
	 * One raised anyway stays pending on this thread and goes with it. */
	sigset_t pipe;
	sigemptyset(&pipe);
	sigaddset(&pipe, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
	SSL *ssl = SSL_new((SSL_CTX *)ctx_);
	SSL_set_fd(ssl, fd);
	if (SSL_accept(ssl) == 1) {
		std::string buf;
		Request req;
		// One connection serves many requests in turn; buf carries bytes read ahead from one to
		// the next.
		while (running_ && read_request(ssl, buf, req)) {
			Response rsp = handler_(req);
			if (rsp.delay_ms > 0) {
				const auto end = std::chrono::steady_clock::now() +
						 std::chrono::milliseconds(rsp.delay_ms);
				// Waits in steps of 5 ms so that stop() isn't held up by a long delay.
				while (running_ && std::chrono::steady_clock::now() < end)
					std::this_thread::sleep_for(
						std::chrono::milliseconds(5));
			}
			if (rsp.hold)
				rsp.hold();
			const bool head_only = req.method == "HEAD";
			if (!running_ ||
			    !(rsp.stream ? send_stream(ssl, rsp, head_only, running_)
			      : rsp.file.empty() ? write_all(ssl, render(rsp, head_only))
			      : send_file(ssl, rsp, head_only)))
				break;
			if (rsp.upgrade) {
				// The reply is already out, so the callback now owns the conversation, including
				// what buf holds beyond the request. Once it returns, the connection closes.
				Upgraded up(ssl, fd, &running_, std::move(buf));
				rsp.upgrade(up);
				break;
			}
		}
		SSL_shutdown(ssl);
	}
	ERR_clear_error();
	SSL_free(ssl);
	// The entry is marked before the close, both under lock_: the system may reuse the number at
	// once, and stop() must not shut down a stranger's socket.
	std::lock_guard<std::mutex> g(lock_);
	for (auto &c : conns_)
		if (c.first == fd)
			c.first = -1;  /* the thread stays until stop() joins it */
	close(fd);
}

} // namespace svc
