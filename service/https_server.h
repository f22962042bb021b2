// A small HTTPS/1.1 server on 127.0.0.1 (OpenSSL, one thread per
// connection, keep-alive): the transport of the local service.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace svc {

struct Request {
	std::string method;
	std::string target;      /* as sent: path and query */
	std::string path;
	std::string query;       /* after "?", "" when none */
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body;

	/* The first header of that name (any case), "" when none. */
	std::string header(const std::string &name) const;
	bool has_header(const std::string &name) const;
	/* A query parameter, percent-decoded ("" when none). */
	std::string param(const std::string &name) const;
};

/* A connection taken over after a "101 Switching Protocols" reply (a
 * WebSocket): its session reads and writes it on the connection's own
 * thread until it returns or the server stops. */
class Upgraded {
public:
	Upgraded(void *ssl, int fd, const std::atomic<bool> *running,
		 std::string rest)
		: ssl_(ssl), fd_(fd), running_(running), rest_(std::move(rest))
	{
	}
	/* Appends the bytes that arrive within timeout_ms to buf; false once
	 * the connection or the server has ended. */
	bool read(std::string &buf, int timeout_ms);
	bool write(const std::string &data);
	bool running() const { return *running_; }

private:
	void *ssl_;
	int fd_;
	const std::atomic<bool> *running_;
	std::string rest_;       /* read past the request already */
};

struct Response {
	int status = 200;
	std::string body;
	std::string ctype = "application/json";
	std::vector<std::pair<std::string, std::string>> headers;
	int delay_ms = 0;        /* wait before answering */
	/* Run, when given, before the reply is sent; the reply waits until it
	 * returns. */
	std::function<void()> hold;
	bool chunked = false;    /* send the body in chunks */
	/* A file whose bytes are the body, read as they are sent (body and
	 * chunked are then unused); the connection ends after cut_after of
	 * them, short of the announced length when the file is longer. */
	std::string file;
	uint64_t cut_after = UINT64_MAX;
	/* Run, when given, once pause_after bytes of the file are sent;
	 * the rest follows when it returns. */
	uint64_t pause_after = UINT64_MAX;
	std::function<void()> pause;
	/* When given, the body goes in chunks as stream makes them (body,
	 * chunked and file are then unused): each call fills the next part,
	 * until it returns false, the client goes or the server stops. */
	std::function<bool(std::string &part)> stream;
	/* With status 101: the session that takes the connection over. */
	std::function<void(Upgraded &)> upgrade;
};

/* A streamed reply of ctype whose body comes as a slow or endless
 * server sends it: parts of `part` bytes, one every `every`, `total` bytes
 * in all (without end by default). */
Response paced_body(size_t part, std::chrono::milliseconds every,
		    uint64_t total = UINT64_MAX,
		    const std::string &ctype = "image/png");

using Handler = std::function<Response(const Request &)>;

class HttpsServer {
public:
	HttpsServer() = default;
	~HttpsServer() { stop(); }
	HttpsServer(const HttpsServer &) = delete;
	HttpsServer &operator=(const HttpsServer &) = delete;

	/* Listens on 127.0.0.1:port (0: any free port) with the PEM
	 * certificate chain and key given; false on failure. */
	bool start(const std::string &cert_pem, const std::string &key_pem,
		   Handler handler, int port = 0);
	void stop();
	int port() const { return port_; }

private:
	void accept_loop();
	void serve(int fd);

	Handler handler_;
	void *ctx_ = nullptr;    /* SSL_CTX */
	int lfd_ = -1;
	int port_ = 0;
	std::atomic<bool> running_{false};
	std::thread acceptor_;
	std::mutex lock_;
	std::list<std::pair<int, std::thread>> conns_;
};

} // namespace svc
