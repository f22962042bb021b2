// The service's text messages: the SMS API (the user's mailboxes, a
// ticket per live channel), the live channel itself (a WebSocket that
// pushes conversations, messages, read marks, history pages and search
// results, and takes sends), the MMS endpoint (a multipart form) and the
// files of the MMS it took, at the addresses their messages give
// ("/mms/<message>/<file>").
//
// Tests script it: the mailbox list, frames sent to each new connection
// of a mailbox (fragments, binary frames, pings and closes included), raw
// bytes pushed to the open connections, the answer to a send; and read
// back what clients sent, the MMS forms and how many connections opened.
// Thread-safe.
#pragma once

#include "routes.h"
#include "ws_frames.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Identity;

class Sms {
public:
	struct MmsFile {
		std::string name, type, bytes;
	};
	struct Mms {
		std::string ticket, dst, body, client_uuid, raw_body;
		std::vector<MmsFile> files;
	};

	void install(RouteTable &routes, const Identity *identity);

	/* The "mailboxes" array of the mailbox list (JSON text), or "" for
	 * a reply without it. */
	void set_mailboxes(const std::string &array);
	/* A message of the service's store (JSON object text with
	 * "remote"): announced to every new connection of the mailbox (one
	 * "convo-init" per remote) and paged by "request_msgs". */
	void add_message(const std::string &did, const std::string &msg);
	/* Raw bytes sent to every new connection of the mailbox instead of
	 * its conversations. */
	void set_on_connect(const std::string &did,
			    const std::vector<std::string> &frames);
	/* How a send is answered: "accepted" (the default: a "cmdresult"
	 * and the message itself), another word (a "cmdresult" with it), or
	 * "" (no answer at all). */
	void set_send_result(const std::string &result);
	/* History pages ("request_msgs") of at most n messages, whatever
	 * the client's "limit": the newest n before "before_msg_id" (or the
	 * newest n), "has_more" when older ones are left. 0 (the default):
	 * the whole conversation in one page. */
	void set_page(size_t n);
	/* "request_msgs" answered (the default), or left to the test, which
	 * pushes pages of its own. */
	void answer_history(bool on);
	/* What the mailbox's conversation with remote holds so far is read,
	 * as its reader's "mark_read" does. */
	void mark_read(const std::string &did, const std::string &remote);

	/* A ticket for the mailbox, as its ticket request would give. */
	std::string issue_ticket(const std::string &did);
	/* Raw bytes to every open connection of the mailbox; false when none
	 * is open. */
	bool push(const std::string &did, const std::string &bytes);
	/* Sends a close frame on every open connection. */
	void close_all();

	size_t open_connections() const;
	size_t connections_made() const;
	bool wait_open(size_t n, std::chrono::milliseconds timeout) const;
	bool wait_made(size_t n, std::chrono::milliseconds timeout) const;
	/* The text messages clients sent on the mailbox's channels. */
	std::vector<std::string> received(const std::string &did) const;
	bool wait_received(const std::string &did, size_t n,
			   std::chrono::milliseconds timeout) const;
	/* Control frames received: "ping:<payload>", "pong:<payload>",
	 * "close". */
	std::vector<std::string> controls() const;
	bool wait_control(const std::string &what,
			  std::chrono::milliseconds timeout) const;
	std::vector<Mms> mms() const;
	bool wait_mms(size_t n, std::chrono::milliseconds timeout) const;

private:
	struct Session {
		std::string did;
		std::deque<std::string> out;
		bool closing = false;
	};

	Response mailboxes(const Request &r) const;
	Response ticket(const Request &r);
	Response open(const Request &r);
	Response mms_send(const Request &r);
	Response mms_file(const Request &r) const;
	void run(Upgraded &up, const std::shared_ptr<Session> &s);
	/* Answers of a client's text message (with the lock held). */
	void answer(Session &s, const std::string &text);
	/* The "msgs-init" of a "request_msgs" (with the lock held). */
	std::string history_page(const std::string &did,
				 const std::string &request) const;
	/* One "convo-init" per remote of the mailbox, with its last message
	 * and its incoming messages after its read mark: one pass over the
	 * store. */
	std::string convo_inits(const std::string &did) const;
	void read_so_far(const std::string &did, const std::string &remote);
	std::string did_of_ticket(const std::string &ticket) const;
	void enqueue(const std::string &did, const std::string &bytes);

	const Identity *identity_ = nullptr;
	mutable std::mutex lock_;
	mutable std::condition_variable cond_;
	std::string mailboxes_;
	std::vector<std::pair<std::string, std::string>> store_;  /* did, msg */
	/* "did/remote key": the messages of store_ before it are read */
	std::map<std::string, size_t> read_;
	std::map<std::string, std::vector<std::string>> on_connect_;
	std::string send_result_ = "accepted";
	size_t page_ = 0;
	bool history_ = true;
	std::map<std::string, std::string> tickets_;              /* -> did */
	std::vector<std::shared_ptr<Session>> sessions_;
	size_t made_ = 0;
	std::vector<std::pair<std::string, std::string>> received_;
	std::vector<std::string> controls_;
	std::vector<Mms> mms_;
	/* The files of the MMS taken, by "<message>/<file>". */
	std::map<std::string, MmsFile> media_;
	unsigned next_ = 1;
};

} // namespace svc
