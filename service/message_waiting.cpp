// The voicemail's message summaries published over UDP, one transaction
// at a time, each resent as RFC 3261 resends over UDP (0.5, 1 and 2 s).
#include "message_waiting.h"

#include "json_text.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svc {

namespace {

using Clock = std::chrono::steady_clock;

/* How long a publication lasts, and when it is made again. */
constexpr int EXPIRES_S = 3600;
// Half the lifetime, 1800 s, which leaves as long again for retries before the publication
// expires.
constexpr std::chrono::seconds REFRESH{EXPIRES_S / 2};
/* A server that doesn't answer yet is tried again after this. */
constexpr std::chrono::seconds RETRY{5};

// Two new and five old messages give "Messages-Waiting: yes" and "Voice-Message: 2/5 (0/0)"; old
// ones alone give "no".
std::string summary(const std::string &aor, int fresh, int old)
{
	return std::string("Messages-Waiting: ") + (fresh > 0 ? "yes" : "no") +
	       "\r\nMessage-Account: " + aor + "\r\nVoice-Message: " +
	       std::to_string(fresh) + "/" + std::to_string(old) + " (0/0)\r\n";
}

/* The value of a header of a SIP message ("" when absent). */
std::string header(const std::string &msg, const std::string &name)
{
	// The leading line break ties the name to the start of a line, so the same text inside another
	// header's value isn't taken for it.
	const std::string mark = "\r\n" + name + ":";
	const size_t at = msg.find(mark);
	if (at == std::string::npos)
		return "";
	size_t from = at + mark.size();
	while (from < msg.size() && msg[from] == ' ')
		++from;
	const size_t end = msg.find("\r\n", from);
	return msg.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

/* The status of a SIP response; 0 for anything else. */
int status_of(const std::string &msg)
{
	int code = 0;
	return sscanf(msg.c_str(), "SIP/2.0 %d", &code) == 1 ? code : 0;
}

} // namespace

// stopping_ is set under the lock so that run can't miss it between its test and its wait. The
// join comes after the lock is released, because run needs the lock to finish; it may wait for a
// transaction under way, about 3.5 s with a silent server.
MessageWaiting::~MessageWaiting()
{
	{
		std::lock_guard<std::mutex> lk(lock_);
		stopping_ = true;
	}
	wake_.notify_all();
	if (thread_.joinable())
		thread_.join();
}

// Call this before publish for the line: publish writes the address into the summary text, and
// setting it here doesn't wake the thread.
void MessageWaiting::set_mailbox(int line, const std::string &aor)
{
	std::lock_guard<std::mutex> lk(lock_);
	boxes_[line].aor = aor;
}

void MessageWaiting::start(int sip_port)
{
	// A second call does nothing, so the first port stays in use.
	if (thread_.joinable())
		return;
	thread_ = std::thread([this, sip_port] { run(sip_port); });
}

void MessageWaiting::publish(int line, int fresh, int old)
{
	{
		std::lock_guard<std::mutex> lk(lock_);
		Mailbox &box = boxes_[line];
		const std::string body = summary(box.aor, fresh, old);
		// Unchanged counts cause no new PUBLISH; the refresh already planned goes on.
		if (box.body == body)
			return;
		box.body = body;
		box.pending = true;
		// Due now, which also cuts short a retry or refresh wait.
		box.due = Clock::now();
	}
	wake_.notify_all();
}

int MessageWaiting::accepted() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return accepted_;
}

void MessageWaiting::run(int sip_port)
{
	const int sock = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in local{};
	local.sin_family = AF_INET;
	// The port is left 0, so the system picks a free one, which send reads back for its Via
	// header.
	local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (sock < 0 || bind(sock, (const sockaddr *)&local, sizeof(local))) {
		fprintf(stderr, "svilo-service: no socket for the message summaries\n");
		if (sock >= 0)
			close(sock);
		return;
	}
	std::unique_lock<std::mutex> lk(lock_);
	while (!stopping_) {
		Mailbox *next = nullptr;
		// Picks the pending mailbox that is due first; those without an address are passed over.
		for (auto &[line, box] : boxes_)
			if (box.pending && !box.aor.empty() && (!next || box.due < next->due))
				next = &box;
		if (!next) {
			wake_.wait(lk);
			continue;
		}
		if (next->due > Clock::now()) {
			// A publish in the meantime wakes the thread early, and the loop then chooses afresh.
			wake_.wait_until(lk, next->due);
			continue;
		}
		// send works on a copy with the lock released, so publish isn't held up while the server
		// is slow. next stays valid because map nodes don't move and no mailbox is erased.
		Mailbox sent = *next;
		lk.unlock();
		const int code = send(sock, sip_port, sent);
		lk.lock();
		/* A change that came meanwhile goes out next, at once. */
		if (next->body != sent.body)
			continue;
		next->etag = sent.etag;
		// A success stays pending and so is refreshed after 1800 s; silence (0) is retried after 5
		// s.
		next->due = Clock::now() + (code ? REFRESH : RETRY);
		/* Refused: tried again with the next change. */
		next->pending = !code || code < 300;
		accepted_ += code >= 200 && code < 300;
	}
	close(sock);
}

int MessageWaiting::send(int sock, int sip_port, Mailbox &box)
{
	sockaddr_in server{};
	server.sin_family = AF_INET;
	server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	server.sin_port = htons((uint16_t)sip_port);
	sockaddr_in local{};
	socklen_t len = sizeof(local);
	getsockname(sock, (sockaddr *)&local, &len);

	// New for each transaction, so a late answer to an earlier one is told apart and ignored.
	const std::string call_id = random_token(12) + "@127.0.0.1";
	// Built once and resent unchanged: the same branch lets the server recognise a repeat. With an
	// etag it updates the server's publication, without one it creates a new one.
	const std::string request =
		"PUBLISH " + box.aor + " SIP/2.0\r\n"
		"Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) +
		";branch=z9hG4bK" + random_token(8) + ";rport\r\n"
		"Max-Forwards: 70\r\n"
		"From: <sip:voicemail@127.0.0.1>;tag=" + random_token(6) + "\r\n"
		"To: <" + box.aor + ">\r\n"
		"Call-ID: " + call_id + "\r\n"
		"CSeq: 1 PUBLISH\r\n"
		"Event: message-summary\r\n"
		"Expires: " + std::to_string(EXPIRES_S) + "\r\n" +
		(box.etag.empty() ? "" : "SIP-If-Match: " + box.etag + "\r\n") +
		"Content-Type: application/simple-message-summary\r\n"
		"Content-Length: " + std::to_string(box.body.size()) + "\r\n\r\n" + box.body;

	// Waits 500, 1000 and 2000 ms, 3.5 s in all, before giving up with 0.
	for (int wait_ms = 500; wait_ms <= 2000; wait_ms *= 2) {
		(void)sendto(sock, request.data(), request.size(), 0,
			     (const sockaddr *)&server, sizeof(server));
		const auto until = Clock::now() + std::chrono::milliseconds(wait_ms);
		for (;;) {
			// Computed anew on each pass, so stray or provisional answers don't lengthen the wait.
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				until - Clock::now()).count();
			pollfd p{sock, POLLIN, 0};
			if (left <= 0 || poll(&p, 1, (int)left) <= 0)
				break;
			char buf[4096];
			const ssize_t n = recv(sock, buf, sizeof(buf) - 1, 0);
			const std::string answer(buf, n > 0 ? (size_t)n : 0);
			const int code = status_of(answer);
			if (code < 200 || header(answer, "Call-ID") != call_id)
				continue;
			if (code < 300) {
				box.etag = header(answer, "SIP-ETag");
				return code;
			}
			/* A publication the server forgot: made anew. */
			if (code == 412 && !box.etag.empty()) {
				// The etag is empty in the nested call, so a second 412 counts as a refusal and
				// the recursion goes no deeper.
				box.etag.clear();
				return send(sock, sip_port, box);
			}
			fprintf(stderr, "svilo-service: the SIP server refused the "
				"message summary of %s (%d)\n", box.aor.c_str(), code);
			return code;
		}
	}
	return 0;
}

} // namespace svc
