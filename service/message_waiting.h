// The voicemail's message-waiting state, told to the SIP server of the
// lines as a telephone system's voicemail tells it: a PUBLISH (RFC 3903)
// of event "message-summary" (RFC 3842) for each mailbox's address of
// record, which the server passes on to the lines subscribed there. One
// thread sends; it resends until the server answers (it may start after
// this service) and refreshes each publication before it expires.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace svc {

class MessageWaiting {
public:
	MessageWaiting() = default;
	~MessageWaiting();
	MessageWaiting(const MessageWaiting &) = delete;
	MessageWaiting &operator=(const MessageWaiting &) = delete;

	/* The address of record of a line's mailbox ("sip:alice@127.0.0.1"). */
	void set_mailbox(int line, const std::string &aor);
	/* Publishes to the SIP server on that port of 127.0.0.1 from now on:
	 * the states already known at once. */
	void start(int sip_port);
	/* A line's counts of new and old messages; published when the line
	 * has a mailbox and the publishing has started. */
	void publish(int line, int fresh, int old);
	/* How many publications the server took so far. */
	int accepted() const;

private:
	using Clock = std::chrono::steady_clock;
	struct Mailbox {
		std::string aor;
		std::string body;        /* the summary to publish */
		std::string etag;        /* of the server's publication */
		Clock::time_point due;   /* of the next PUBLISH */
		bool pending = false;
	};

	void run(int sip_port);
	/* One PUBLISH transaction: the server's final status, 0 for none. */
	int send(int sock, int sip_port, Mailbox &box);

	mutable std::mutex lock_;
	std::condition_variable wake_;
	std::map<int, Mailbox> boxes_;
	int accepted_ = 0;
	bool stopping_ = false;
	std::thread thread_;
};

} // namespace svc
