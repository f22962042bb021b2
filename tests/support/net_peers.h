// Peers of the network diagnostics on 127.0.0.1: a real STUN server
// (coturn), a STUN responder that answers with MAPPED-ADDRESS alone (as
// servers of the older STUN do), and an HTTPS server that answers every
// request with one status.
#pragma once

#include "test_dirs.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

/* Whether a STUN Binding request to 127.0.0.1:port is answered within
 * timeout_ms. */
bool stun_answers(int port, int timeout_ms);

class Coturn {
public:
	explicit Coturn(int port);
	~Coturn();
	Coturn(const Coturn &) = delete;
	Coturn &operator=(const Coturn &) = delete;
	bool ready() const { return ready_; }

private:
	TempDir dir_;
	pid_t pid_ = -1;
	bool ready_ = false;
};

class MappedOnlyStun {
public:
	explicit MappedOnlyStun(int port);
	~MappedOnlyStun();
	MappedOnlyStun(const MappedOnlyStun &) = delete;
	MappedOnlyStun &operator=(const MappedOnlyStun &) = delete;

private:
	void run();
	int fd_ = -1;
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

class HttpsStatusPeer {
public:
	HttpsStatusPeer(int port, int status);
	~HttpsStatusPeer();
	HttpsStatusPeer(const HttpsStatusPeer &) = delete;
	HttpsStatusPeer &operator=(const HttpsStatusPeer &) = delete;
	bool ready() const { return ctx_ != nullptr && fd_ >= 0; }
	/* The first request line received ("" before any). */
	std::string request() const;
	/* Its self-signed certificate (for 127.0.0.1), to be trusted as a CA. */
	std::string cert() const { return dir_.file("cert.pem"); }

private:
	void run();
	void serve(int conn);
	TempDir dir_;
	int status_;
	int fd_ = -1;
	struct ssl_ctx_st *ctx_ = nullptr;
	std::atomic<bool> stop_{false};
	mutable std::mutex lock_;
	std::string request_;
	std::thread thread_;
};
