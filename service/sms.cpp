// The service's text messages over its SMS API, live channel and MMS
// endpoint.
#include "sms.h"

#include "identity.h"
#include "json_text.h"

#include <ctime>

namespace svc {

namespace {

const char demo_mailboxes[] =
	"[{\"did\":\"+15550102000\",\"label\":\"Front desk\","
	"\"tenant_name\":\"Acme\",\"perms\":[\"read\",\"send\"]}]";

std::string bearer_of(const Request &r)
{
	// rfind() from position 0 can match only at the very start, which makes it a prefix test. A
	// missing header or another scheme gives an empty token.
	const std::string h = r.header("Authorization");
	return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : "";
}

/* {"type":type,<extra>,<members of obj>} from an object's text. */
std::string typed(const std::string &type, const std::string &extra,
		  const std::string &obj)
{
	std::string out = "{\"type\":" + jstr(type);
	if (!extra.empty())
		out += "," + extra;
	// Drops the opening brace and keeps the closing one: {"a":1} leaves "a":1}, which can follow
	// the type after a comma. Text of two characters or fewer, such as {}, counts as an object
	// without members and leaves just the brace.
	const std::string inner = obj.size() > 2 ? obj.substr(1) : "}";
	return out + (inner == "}" ? "}" : "," + inner);
}

/* A number as the client compares it: its digits, with a 1 in front of
 * ten. */
std::string number_key(const std::string &text)
{
	// "+1 555 010 3000" has eleven digits and gives 15550103000; "555-010-3000" has ten, gets the
	// 1 and gives the same key.
	std::string key;
	for (const char c : text)
		if (c >= '0' && c <= '9')
			key += c;
	return key.size() == 10 ? "1" + key : key;
}

std::string now_text()
{
	return std::to_string((long long)time(nullptr));
}

/* The parts of a multipart/form-data body: name, file name, type, bytes. */
struct Part {
	std::string name, filename, type, bytes;
};

std::string quoted_param(const std::string &header, const std::string &key)
{
	// The "; " in front keeps a search for name from matching inside filename.
	const size_t at = header.find("; " + key + "=\"");
	if (at == std::string::npos)
		return "";
	// The 4 covers the "; " before the key and the =" after it.
	const size_t start = at + key.size() + 4;
	const size_t end = header.find('"', start);
	return end == std::string::npos ? "" : header.substr(start, end - start);
}

// Walks from delimiter to delimiter. It stops at the first part that is cut short and returns the
// parts before it; a content type without a boundary gives none.
std::vector<Part> multipart(const std::string &ctype, const std::string &body)
{
	std::vector<Part> parts;
	const size_t b = ctype.find("boundary=");
	if (b == std::string::npos)
		return parts;
	const std::string delim = "--" + ctype.substr(b + 9);
	size_t pos = body.find(delim);
	while (pos != std::string::npos) {
		pos += delim.size();
		// Two dashes right after a delimiter mark the last one, with no part behind it.
		if (body.compare(pos, 2, "--") == 0)
			break;
		pos += 2;   /* CR LF */
		const size_t head_end = body.find("\r\n\r\n", pos);
		if (head_end == std::string::npos)
			break;
		const std::string head = body.substr(pos, head_end - pos);
		// The CR LF before a delimiter belongs to the delimiter, so it is part of the search and
		// is left out of the part's bytes.
		const size_t next = body.find("\r\n" + delim, head_end + 4);
		if (next == std::string::npos)
			break;
		Part p;
		p.name = quoted_param(head, "name");
		p.filename = quoted_param(head, "filename");
		const size_t ct = head.find("Content-Type: ");
		// 14 is the length of "Content-Type: ". When this is the last header, head has no CR LF
		// after it, find() gives npos and the huge length makes substr() take all that is left.
		if (ct != std::string::npos)
			p.type = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
		p.bytes = body.substr(head_end + 4, next - head_end - 4);
		parts.push_back(p);
		// Skips the CR LF, so pos is at the delimiter again, as the loop expects at its top.
		pos = next + 2;
	}
	return parts;
}

} // namespace

void Sms::install(RouteTable &routes, const Identity *identity)
{
	// Keeps the pointer only, so identity has to outlive the requests. With null, the mailbox list
	// and the ticket request answer 401. install() sets its data without lock_, so it belongs
	// before the server takes requests.
	identity_ = identity;
	mailboxes_ = demo_mailboxes;
	store_.emplace_back("+15550102000",
		"{\"msg_id\":\"d1\",\"remote\":\"+1 555 010 3000\","
		"\"direction\":\"in\",\"body\":\"Is the shop open on Sunday?\","
		"\"status\":\"delivered\",\"created\":1767000000}");
	routes.on("GET", "/api/v1/sms/mailboxes",
		  [this](const Request &r) { return mailboxes(r); });
	routes.on("POST", "/api/v1/sms/mailboxes/*/ws-ticket",
		  [this](const Request &r) { return ticket(r); });
	routes.on("GET", "/api/v1/sms/ws",
		  [this](const Request &r) { return open(r); });
	routes.on("POST", "/client/chat-mms-send.php",
		  [this](const Request &r) { return mms_send(r); });
	routes.on("GET", "/mms/*/*",
		  [this](const Request &r) { return mms_file(r); });
}

void Sms::set_mailboxes(const std::string &array)
{
	std::lock_guard<std::mutex> lk(lock_);
	mailboxes_ = array;
}

void Sms::add_message(const std::string &did, const std::string &msg)
{
	std::lock_guard<std::mutex> lk(lock_);
	store_.emplace_back(did, msg);
}

void Sms::set_on_connect(const std::string &did,
			 const std::vector<std::string> &frames)
{
	// An empty list counts too: the entry then exists, and run() sends nothing in place of the
	// conversations. Connections already open are not touched.
	std::lock_guard<std::mutex> lk(lock_);
	on_connect_[did] = frames;
}

void Sms::set_page(size_t n)
{
	std::lock_guard<std::mutex> lk(lock_);
	page_ = n;
}

void Sms::answer_history(bool on)
{
	std::lock_guard<std::mutex> lk(lock_);
	history_ = on;
}

void Sms::set_send_result(const std::string &result)
{
	std::lock_guard<std::mutex> lk(lock_);
	send_result_ = result;
}

// The caller holds lock_, which is not recursive, so it can't be taken again here. The bytes only
// join each session's queue; that session's run() writes them on its next round.
void Sms::enqueue(const std::string &did, const std::string &bytes)
{
	for (auto &s : sessions_)
		if (s->did == did && !s->closing)
			s->out.push_back(bytes);
}

bool Sms::push(const std::string &did, const std::string &bytes)
{
	std::lock_guard<std::mutex> lk(lock_);
	bool any = false;
	// Looked up under the same hold of the lock as enqueue(), so the result speaks of just those
	// sessions that got the bytes.
	for (auto &s : sessions_)
		any = any || (s->did == did && !s->closing);
	enqueue(did, bytes);
	return any;
}

void Sms::close_all()
{
	std::lock_guard<std::mutex> lk(lock_);
	// The payload is the close status in two bytes, high byte first: 0x03e8 is 1000, a normal
	// closure. closing isn't set here but in run(), once the frame has been written.
	for (auto &s : sessions_)
		if (!s->closing)
			s->out.push_back(ws_frame(WS_OP_CLOSE, "\x03\xe8"));
}

size_t Sms::open_connections() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return sessions_.size();
}

size_t Sms::connections_made() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return made_;
}

bool Sms::wait_open(size_t n, std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lk(lock_);
	// Waits for exactly n, so it can also wait for connections to go away, with 0 for all of them.
	// On a timeout the result is whether the condition holds at that moment.
	return cond_.wait_for(lk, timeout, [&] { return sessions_.size() == n; });
}

bool Sms::wait_made(size_t n, std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lk(lock_);
	// made_ only grows, so "at least n" stays true once reached, even if the connections have
	// closed since.
	return cond_.wait_for(lk, timeout, [&] { return made_ >= n; });
}

std::vector<std::string> Sms::received(const std::string &did) const
{
	std::lock_guard<std::mutex> lk(lock_);
	std::vector<std::string> out;
	for (const auto &r : received_)
		if (r.first == did)
			out.push_back(r.second);
	return out;
}

bool Sms::wait_received(const std::string &did, size_t n,
			std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lk(lock_);
	return cond_.wait_for(lk, timeout, [&] {
		size_t k = 0;
		for (const auto &r : received_)
			k += r.first == did;
		return k >= n;
	});
}

std::vector<std::string> Sms::controls() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return controls_;
}

bool Sms::wait_control(const std::string &what,
		       std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lk(lock_);
	return cond_.wait_for(lk, timeout, [&] {
		for (const auto &c : controls_)
			if (c == what)
				return true;
		return false;
	});
}

std::vector<Sms::Mms> Sms::mms() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return mms_;
}

bool Sms::wait_mms(size_t n, std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lk(lock_);
	return cond_.wait_for(lk, timeout, [&] { return mms_.size() >= n; });
}

Response Sms::mailboxes(const Request &r) const
{
	if (!identity_ || !identity_->access_ok(bearer_of(r)))
		return RouteTable::error(401, "invalid_token");
	std::lock_guard<std::mutex> lk(lock_);
	return RouteTable::json(200, mailboxes_.empty() ? "{}"
				: "{\"mailboxes\":" + mailboxes_ + "}");
}

Response Sms::ticket(const Request &r)
{
	if (!identity_ || !identity_->access_ok(bearer_of(r)))
		return RouteTable::error(401, "invalid_token");
	/* the did as the list writes it, percent-encoded in the path */
	const std::string did = form_get("d=" + path_segment(r.path, 4), "d");
	std::lock_guard<std::mutex> lk(lock_);
	bool listed = false;
	// mailboxes_ is a bare array, so it is wrapped in an object to give jarray_members() a key to
	// look under.
	for (const auto &d : jarray_members("{\"m\":" + mailboxes_ + "}",
					    "m", "did"))
		listed = listed || d == did;
	if (!listed)
		return RouteTable::error(404, "not_found");
	// next_ also numbers the messages sent, text and MMS alike, so each kind can have gaps: when
	// the first ticket takes 1, the first message sent after it is s2.
	const std::string t = "t" + std::to_string(next_++) + random_token(8);
	tickets_[t] = did;
	return RouteTable::json(200, "{\"ws_url\":" +
		jstr("wss://" + r.header("Host") + "/api/v1/sms/ws?ticket=" + t) +
		",\"slug\":" + jstr(t) + "}");
}

// Doesn't look at the mailbox list, unlike ticket(), so a test can get a ticket for a mailbox that
// isn't listed. A ticket stays in tickets_ after use: it can open further connections and also
// goes into MMS forms.
std::string Sms::issue_ticket(const std::string &did)
{
	std::lock_guard<std::mutex> lk(lock_);
	const std::string t = "t" + std::to_string(next_++) + random_token(8);
	tickets_[t] = did;
	return t;
}

// The caller holds lock_. An empty result means the ticket is unknown.
std::string Sms::did_of_ticket(const std::string &ticket) const
{
	const auto it = tickets_.find(ticket);
	return it == tickets_.end() ? "" : it->second;
}

Response Sms::open(const Request &r)
{
	std::string did;
	{
		std::lock_guard<std::mutex> lk(lock_);
		did = did_of_ticket(r.param("ticket"));
	}
	// The ticket comes before the upgrade headers, so a bad one gets 403 even on a plain GET.
	if (did.empty())
		return RouteTable::error(403, "bad_ticket");
	if (r.header("Upgrade") != "websocket" ||
	    r.header("Sec-WebSocket-Version") != "13" ||
	    r.header("Sec-WebSocket-Key").empty())
		return RouteTable::error(400, "not_websocket");
	Response rsp;
	rsp.status = 101;
	rsp.headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"},
		       {"Sec-WebSocket-Accept",
			ws_accept(r.header("Sec-WebSocket-Key"))}};
	// The session is made here but joins sessions_ only in run(), so it doesn't count as open
	// before the upgrade has taken place. The callback's shared pointer keeps it alive until then.
	auto s = std::make_shared<Session>();
	s->did = did;
	rsp.upgrade = [this, s](Upgraded &up) { run(up, s); };
	return rsp;
}

// Conversations are told apart by the remote's text as written, but unread counts by its number
// key. Two spellings of one number therefore give two frames, each with the same total. The caller
// holds lock_.
std::string Sms::convo_inits(const std::string &did) const
{
	struct Remote {
		std::string last, key;
	};
	std::map<std::string, Remote> remotes;
	std::vector<std::string> order;
	std::map<std::string, size_t> unread;   /* by number key */
	for (size_t i = 0; i < store_.size(); i++) {
		const auto &m = store_[i];
		if (m.first != did)
			continue;
		const std::string remote = jget(m.second, "remote");
		auto it = remotes.find(remote);
		if (it == remotes.end()) {
			order.push_back(remote);
			it = remotes.emplace(remote, Remote{"", number_key(remote)}).first;
		}
		// Overwritten by each later message, so the newest one is left after the pass.
		it->second.last = m.second;
		const auto mark = read_.find(did + "/" + it->second.key);
		const size_t from = mark == read_.end() ? 0 : mark->second;
		// The mark is a position in the whole store_, not in the conversation. With a mark of 5,
		// messages at index 5 and above count, and of those only the incoming ones; without a mark
		// all incoming ones do.
		unread[it->second.key] += i >= from && jget(m.second, "direction") == "in";
	}
	std::string out;
	for (const auto &remote : order) {
		const Remote &r = remotes[remote];
		out += ws_text(typed("convo-init", "\"new_msgs\":" +
				     std::to_string(unread[r.key]), r.last));
	}
	return out;
}

void Sms::read_so_far(const std::string &did, const std::string &remote)
{
	// The size is one past the newest message, so what is stored now lies before the mark and the
	// next message lies on it, unread. The caller holds lock_: mark_read() takes it, and answer()
	// runs with it held.
	read_[did + "/" + number_key(remote)] = store_.size();
}

void Sms::mark_read(const std::string &did, const std::string &remote)
{
	std::lock_guard<std::mutex> lk(lock_);
	read_so_far(did, remote);
}

// Serves one live channel until a side ends it. Each round writes what is queued, then reads and
// handles the frames that came in; their answers go into the queue and are written on the next
// round.
void Sms::run(Upgraded &up, const std::shared_ptr<Session> &s)
{
	{
		// The first frames are queued and the session joins sessions_ under one hold of the lock.
		// A message another client sends meanwhile is thus either in the conversations or pushed
		// after them, and can't fall between the two.
		std::lock_guard<std::mutex> lk(lock_);
		const auto it = on_connect_.find(s->did);
		if (it != on_connect_.end())
			for (const auto &f : it->second)
				s->out.push_back(f);
		else
			s->out.push_back(convo_inits(s->did));
		sessions_.push_back(s);
		made_++;
	}
	cond_.notify_all();
	// Outlives the rounds, so that a frame arriving in pieces can be completed by a later read.
	std::string in;
	bool ended = false;
	while (!ended) {
		std::deque<std::string> out;
		{
			std::lock_guard<std::mutex> lk(lock_);
			// Takes the whole queue at once so that the writes below run without the lock; a slow
			// client then doesn't hold up the other sessions or the tests.
			out.swap(s->out);
		}
		for (const auto &bytes : out) {
			// The low four bits of a frame's first byte are its opcode. Only the start of a queued
			// entry is looked at, so a close frame has to begin its own entry to be noticed. From
			// then on closing keeps enqueue() from adding to this session.
			if (!up.write(bytes))
				ended = true;
			else if (bytes.size() >= 2 &&
				 ((uint8_t)bytes[0] & 0x0f) == WS_OP_CLOSE) {
				std::lock_guard<std::mutex> lk(lock_);
				s->closing = true;
			}
		}
		if (ended || !up.read(in, 20))
			break;
		WsFrame f;
		while (!ended && ws_take_frame(in, f)) {
			std::lock_guard<std::mutex> lk(lock_);
			if (f.opcode == WS_OP_TEXT) {
				received_.emplace_back(s->did, f.payload);
				answer(*s, f.payload);
			}
			else if (f.opcode == WS_OP_PING) {
				controls_.push_back("ping:" + f.payload);
				s->out.push_back(ws_frame(WS_OP_PONG, f.payload));
			}
			else if (f.opcode == WS_OP_PONG)
				controls_.push_back("pong:" + f.payload);
			else if (f.opcode == WS_OP_CLOSE) {
				controls_.push_back("close");
				// Written directly, because the loop ends here and the queue would not be sent
				// again. If this side closed first, the client's frame is already the reply and
				// nothing more is due.
				if (!s->closing)
					(void)up.write(ws_frame(WS_OP_CLOSE,
								f.payload));
				ended = true;
			}
			cond_.notify_all();
		}
	}
	{
		std::lock_guard<std::mutex> lk(lock_);
		// Compared by pointer, since several sessions may belong to the same mailbox.
		for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
			if (*it == s) {
				sessions_.erase(it);
				break;
			}
	}
	// Wakes wait_open(), which may be waiting for the count to fall.
	cond_.notify_all();
}

// Puts the replies in the queue of s and leaves the writing to run(). An action not handled here,
// or a history request while history_ is off, gets no reply, but run() has already recorded its
// text for received().
void Sms::answer(Session &s, const std::string &text)
{
	const std::string action = jget(text, "action");
	if (action == "send") {
		const std::string uuid = jget(text, "client_uuid");
		if (send_result_.empty())
			return;
		s.out.push_back(ws_text("{\"type\":\"cmdresult\",\"cmd\":\"send\","
			"\"result\":" + jstr(send_result_) + ",\"client_uuid\":" +
			jstr(uuid) + "}"));
		// With any other word the client learns the result, but nothing is stored or announced.
		if (send_result_ != "accepted")
			return;
		const std::string msg = "{\"msg_id\":\"s" +
			std::to_string(next_++) + "\",\"client_uuid\":" +
			jstr(uuid) + ",\"remote\":" + jstr(jget(text, "dst")) +
			",\"direction\":\"out\",\"body\":" +
			jstr(jget(text, "body")) + ",\"status\":\"sent\","
			"\"created\":" + now_text() + "}";
		store_.emplace_back(s.did, msg);
		// The sender's session is among those reached, so it gets its own message too, after the
		// cmdresult queued above. The client_uuid in both lets it match them to its send.
		enqueue(s.did, ws_text(typed("msg", "", msg)));
	}
	else if (action == "mark_read") {
		/* what the conversation holds so far is read */
		read_so_far(s.did, jget(text, "dst"));
		// Always 0, as the mark just set covers everything stored for this conversation.
		s.out.push_back(ws_text("{\"type\":\"read-ack\",\"remote\":" +
			jstr(jget(text, "dst")) + ",\"unread_remaining\":0}"));
	}
	else if (action == "request_msgs" && history_)
		s.out.push_back(ws_text(history_page(s.did, text)));
	else if (action == "sms.search.request") {
		const std::string q = jget(text, "q");
		std::string results;
		// The match is case-sensitive, and an empty q is found in every body, so it returns the
		// whole mailbox.
		for (const auto &m : store_) {
			const std::string body = jget(m.second, "body");
			if (m.first != s.did || body.find(q) == std::string::npos)
				continue;
			results += (results.empty() ? "" : ",") + std::string(
				"{\"remote\":") + jstr(jget(m.second, "remote")) +
				",\"msg_id\":" + jstr(jget(m.second, "msg_id")) +
				",\"body\":" + jstr(body) + ",\"snippet\":" +
				jstr(body) + ",\"direction\":" +
				jstr(jget(m.second, "direction")) + "}";
		}
		s.out.push_back(ws_text("{\"type\":\"sms.search\",\"q\":" +
			jstr(q) + ",\"results\":[" + results + "]}"));
	}
}

std::string Sms::history_page(const std::string &did,
			      const std::string &request) const
{
	const std::string remote = jget(request, "remote");
	const std::string before = jget(request, "before_msg_id");
	const std::string key = number_key(remote);
	/* the conversation's messages in the store's order, up to before */
	std::vector<const std::string *> conv;
	for (const auto &m : store_) {
		if (m.first != did || number_key(jget(m.second, "remote")) != key)
			continue;
		// The named message itself is left out. If its id isn't in this conversation the loop runs
		// to the end, and the reply is the newest page.
		if (!before.empty() && jget(m.second, "msg_id") == before)
			break;
		conv.push_back(&m.second);
	}
	// With 50 messages and a page of 20, from is 30: messages 30 to 49 go out and has_more is
	// true. Asking before message 30 then collects 0 to 29 and sends 10 to 29. from is 0 just when
	// nothing older is left.
	const size_t from = page_ && conv.size() > page_ ? conv.size() - page_ : 0;
	std::string msgs;
	for (size_t i = from; i < conv.size(); i++)
		msgs += (msgs.empty() ? "" : ",") + *conv[i];
	return "{\"type\":\"msgs-init\",\"remote\":" + jstr(remote) +
	       ",\"msgs\":[" + msgs + "],\"has_more\":" +
	       (from ? "true" : "false") + "}";
}

Response Sms::mms_send(const Request &r)
{
	Mms m;
	m.raw_body = r.body;
	for (const auto &p : multipart(r.header("Content-Type"), r.body)) {
		if (p.name == "ticket")
			m.ticket = p.bytes;
		else if (p.name == "dst")
			m.dst = p.bytes;
		else if (p.name == "body")
			m.body = p.bytes;
		else if (p.name == "client_uuid")
			m.client_uuid = p.bytes;
		else if (p.name == "media_file[]")
			m.files.push_back({p.filename, p.type, p.bytes});
	}
	std::lock_guard<std::mutex> lk(lock_);
	// Recorded before the ticket is checked, so mms() and wait_mms() see refused forms as well.
	// The lock is held to the end, so a woken waiter also finds the message stored.
	mms_.push_back(m);
	cond_.notify_all();
	const std::string did = did_of_ticket(m.ticket);
	if (did.empty())
		return RouteTable::json(403, "{\"ok\":false,\"error\":\"bad_ticket\"}");
	std::string atts;
	for (size_t i = 0; i < m.files.size(); i++) {
		// next_ is read here but raised only when msg_id is built below, so the files and their
		// message share a number: message s7 has the files 7/0 and 7/1.
		const std::string file = std::to_string(next_) + "/" + std::to_string(i);
		media_[file] = m.files[i];
		atts += (i ? "," : "") + std::string("{\"url\":") +
			jstr("https://" + r.header("Host") + "/mms/" + file) +
			",\"filename\":" + jstr(m.files[i].name) +
			",\"mime_type\":" + jstr(m.files[i].type) + ",\"size\":" +
			std::to_string(m.files[i].bytes.size()) + "}";
	}
	const std::string msg = "{\"msg_id\":\"s" + std::to_string(next_++) +
		"\",\"client_uuid\":" + jstr(m.client_uuid) + ",\"remote\":" +
		jstr(m.dst) + ",\"direction\":\"out\",\"body\":" + jstr(m.body) +
		",\"status\":\"sent\",\"created\":" + now_text() +
		",\"attachments\":[" + atts + "]}";
	store_.emplace_back(did, msg);
	enqueue(did, ws_text(typed("msg", "", msg)));
	return RouteTable::json(200, "{\"ok\":true}");
}

Response Sms::mms_file(const Request &r) const
{
	std::lock_guard<std::mutex> lk(lock_);
	const auto f = media_.find(path_segment(r.path, 1) + "/" + path_segment(r.path, 2));
	if (f == media_.end())
		return RouteTable::error(404, "not_found");
	// Served with the type its form part gave, which is empty if the part had none.
	return Response{200, f->second.bytes, f->second.type};
}

} // namespace svc
