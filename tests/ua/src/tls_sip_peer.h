// A SIP server over TLS on 127.0.0.1 (OpenSSL, a thread of its own) that
// presents a given certificate: it answers REGISTER and every other request
// with 200 OK, INVITE with 486 Busy Here, answers each CRLF ping with a
// CRLF, and keeps what it received. One made to flood streams CRLF keep-alives after its first answer, reading
// nothing more, until the client closes the connection.
#pragma once

#include "loopback_socket.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/time.h>
#include <vector>

class TlsSipPeer : public LoopbackServer {
public:
	/* Serves with the PEM certificate and key files at a port of the
	 * system's choice. */
	TlsSipPeer(const std::string &cert, const std::string &key,
		   bool flood = false)
		: flood_(flood)
	{
		ctx_ = SSL_CTX_new(TLS_server_method());
		if (!ctx_ ||
		    SSL_CTX_use_certificate_file(ctx_, cert.c_str(),
						 SSL_FILETYPE_PEM) != 1 ||
		    SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(),
						SSL_FILETYPE_PEM) != 1)
			return;
		/* No session tickets after the handshake: a client that
		 * closes at once can't make the handshake fail here. */
		(void)SSL_CTX_set_num_tickets(ctx_, 0);
		start(SOCK_STREAM, [this] { run(); });
	}

	~TlsSipPeer()
	{
		stop();
		SSL_CTX_free(ctx_);
	}

	/* TLS handshakes completed, and connections then closed by the
	 * client. */
	int handshakes() const { return handshakes_; }
	int closed_by_client() const { return closed_by_client_; }
	/* The client's CRLF pings. */
	int pings() const { return pings_; }
	/* A flood that the client ended by closing the connection. */
	bool flood_ended() const { return flood_ended_; }
	/* The SIP messages received, whole. */
	std::vector<std::string> messages() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return messages_;
	}

private:
	void run()
	{
		while (!stopping()) {
			if (!readable(fd(), 20))
				continue;
			const int conn = accept4(fd(), nullptr, nullptr,
						 SOCK_CLOEXEC);
			if (conn < 0)
				continue;
			const struct timeval tv = {5, 0};
			(void)setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv,
					 sizeof(tv));
			SSL *ssl = SSL_new(ctx_);
			SSL_set_fd(ssl, conn);
			if (SSL_accept(ssl) == 1) {
				++handshakes_;
				serve(ssl, conn);
			}
			SSL_free(ssl);
			close(conn);
		}
	}

	/* Reads messages until the client closes or the peer stops. */
	void serve(SSL *ssl, int conn)
	{
		std::string in;
		while (!stopping()) {
			if (!SSL_pending(ssl) && !readable(conn, 20))
				continue;
			char buf[4096];
			const int n = SSL_read(ssl, buf, sizeof(buf));
			if (n <= 0) {
				++closed_by_client_;
				return;
			}
			in.append(buf, (size_t)n);
			while (in.rfind("\r\n\r\n", 0) == 0) {
				in.erase(0, 4);
				++pings_;
				(void)SSL_write(ssl, "\r\n", 2);
			}
			std::string msg;
			while (take_message(in, &msg)) {
				{
					std::lock_guard<std::mutex> lk(lock_);
					messages_.push_back(msg);
				}
				const std::string out = answer(msg);
				if (!out.empty())
					(void)SSL_write(ssl, out.data(),
							(int)out.size());
				if (flood_ && !out.empty()) {
					flood(ssl, conn);
					return;
				}
			}
		}
	}

	/* Writes keep-alives until a write fails for good (the client
	 * closed) or the peer stops. */
	void flood(SSL *ssl, int conn)
	{
		const struct timeval tv = {0, 200000};
		(void)setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		std::string pings;
		for (int i = 0; i < 4096; i++)
			pings += "\r\n\r\n";
		while (!stopping()) {
			const int n = SSL_write(ssl, pings.data(),
						(int)pings.size());
			const int err = n > 0 ? SSL_ERROR_NONE
					      : SSL_get_error(ssl, n);
			if (err != SSL_ERROR_NONE && err != SSL_ERROR_WANT_WRITE &&
			    !(err == SSL_ERROR_SYSCALL &&
			      (errno == EAGAIN || errno == EWOULDBLOCK))) {
				flood_ended_ = true;
				return;
			}
		}
	}

	/* Moves the first whole message of in (headers and the body that
	 * Content-Length announces) to *msg. */
	static bool take_message(std::string &in, std::string *msg)
	{
		const size_t end = in.find("\r\n\r\n");
		if (end == std::string::npos)
			return false;
		const std::string head = in.substr(0, end + 2);
		const size_t body = (size_t)atoi(header(head,
						       "Content-Length").c_str());
		if (in.size() < end + 4 + body)
			return false;
		*msg = in.substr(0, end + 4 + body);
		in.erase(0, end + 4 + body);
		return true;
	}

	/* Every header line of that name (name and value). */
	static std::vector<std::string> header_lines(const std::string &msg,
						     const char *name)
	{
		std::vector<std::string> out;
		const size_t n = strlen(name);
		for (size_t at = msg.find("\r\n"); at != std::string::npos;) {
			const size_t start = at + 2;
			at = msg.find("\r\n", start);
			if (at == std::string::npos || at == start)
				break;
			const std::string line = msg.substr(start, at - start);
			if (line.size() > n && line[n] == ':' &&
			    !strncasecmp(line.c_str(), name, n))
				out.push_back(line);
		}
		return out;
	}

	static std::string header(const std::string &msg, const char *name)
	{
		const std::vector<std::string> lines = header_lines(msg, name);
		if (lines.empty())
			return "";
		const std::string &l = lines.front();
		const size_t v = l.find_first_not_of(' ', strlen(name) + 1);
		return v == std::string::npos ? "" : l.substr(v);
	}

	static std::string answer(const std::string &req)
	{
		const std::string method = req.substr(0, req.find(' '));
		if (method == "ACK" || method.rfind("SIP/", 0) == 0)
			return "";
		std::string out = "SIP/2.0 " + std::string(method == "INVITE"
				? "486 Busy Here" : "200 OK") + "\r\n";
		for (const char *name : {"Via", "From", "To", "Call-ID",
					 "CSeq", "Contact"}) {
			if (!strcmp(name, "Contact") && method != "REGISTER")
				continue;
			for (const std::string &l : header_lines(req, name))
				out += l + (strcmp(name, "To") ||
					    l.find(";tag=") != std::string::npos
					    ? "" : ";tag=peer") + "\r\n";
		}
		return out + "Content-Length: 0\r\n\r\n";
	}

	SSL_CTX *ctx_ = nullptr;
	const bool flood_;
	std::atomic<bool> flood_ended_{false};
	std::atomic<int> handshakes_{0};
	std::atomic<int> closed_by_client_{0};
	std::atomic<int> pings_{0};
	mutable std::mutex lock_;
	std::vector<std::string> messages_;
};
