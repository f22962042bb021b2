// The local provisioning and data API.
#include "provisioning.h"

#include "identity.h"
#include "json_text.h"

#include <cstdio>
#include <ctime>

namespace svc {

namespace {

std::string bearer_of(const Request &r)
{
	// rfind() with position 0 tests the start of the header alone. "Bearer dev3.abc" gives
	// "dev3.abc"; a header with another scheme gives "", which the callers then refuse as a
	// credential that matches nothing.
	const std::string h = r.header("Authorization");
	return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : "";
}

/* A code as a person reads it: four letters, a dash, four digits. */
std::string make_code(unsigned n)
{
	// The modulo turns whatever characters the token has into capital letters, for example 'a'
	// (97) into 97 % 26 = 19, 'T'. Four of them are used below.
	const std::string t = random_token(6);
	std::string letters;
	for (const char c : t)
		letters += (char)('A' + (unsigned char)c % 26);
	// The text takes nine characters and the terminator. 7919 shares no factor with 10000, so
	// neighbouring values of n give different digits: 2 gives 15838 % 10000 = 5838, 3 gives 3757.
	char buf[16];
	snprintf(buf, sizeof(buf), "%s-%04u", letters.substr(0, 4).c_str(),
		 (n * 7919u) % 10000u);
	return buf;
}

/* Puts the entity tag on rsp; true (and a 304) when the request holds it. */
bool not_modified(const Request &r, const std::string &tag, Response &rsp)
{
	// The tag is compared with its quotes and as a whole, so a header with a list of tags or a
	// weak tag counts as changed. The ETag header goes on before the comparison, so that the 304
	// and the full answer both carry it.
	const std::string quoted = "\"" + tag + "\"";
	rsp.headers.emplace_back("ETag", quoted);
	if (r.header("If-None-Match") != quoted)
		return false;
	rsp.status = 304;
	return true;
}

std::string last_segment(const std::string &path)
{
	return path.substr(path.rfind('/') + 1);
}

} // namespace

void Provisioning::install(RouteTable &routes, Identity *identity)
{
	// The pointer is kept, not owned: identity must live as long as requests are answered. With
	// null, both sign-in routes answer 401. It is set before the routes exist, since the sign-in
	// handlers read it without the lock.
	identity_ = identity;
	// Both wrappers capture this object by pointer, so it must outlive the route table. Handlers
	// passed through bind() take lock_ themselves where they need it.
	auto bind = [this](Response (Provisioning::*m)(const Request &)) {
		return [this, m](const Request &r) { return (this->*m)(r); };
	};
	/* Requests of an enrolled device: refused unless its credential is
	 * valid, answered under the lock. */
	auto device = [this](Response (Provisioning::*m)(const Request &)) {
		return [this, m](const Request &r) {
			// The lock covers the credential check and the handler together, so a device cannot be
			// revoked between the two. lock_ is not recursive: a handler registered through
			// device() must not lock it again or call a public method that does, such as
			// revision().
			std::lock_guard<std::mutex> g(lock_);
			Response refusal;
			return authorised(r, refusal) ? (this->*m)(r) : refusal;
		};
	};
	routes.on("POST", "/v1/pairing", bind(&Provisioning::pairing_new));
	routes.on("GET", "/v1/pairing/*", bind(&Provisioning::pairing_poll));
	routes.on("POST", "/v1/enroll", bind(&Provisioning::enroll));
	routes.on("GET", "/v1/signin/softphones", bind(&Provisioning::signin_list));
	routes.on("POST", "/v1/signin/enroll", bind(&Provisioning::signin_enroll));
	routes.on("GET", "/v1/config", device(&Provisioning::config));
	routes.on("PATCH", "/v1/settings", device(&Provisioning::settings_push));
	routes.on("GET", "/v1/directory", device(&Provisioning::directory));
	routes.on("POST", "/v1/feedback", device(&Provisioning::feedback_send));
	routes.on("GET", "/v1/feedback", device(&Provisioning::feedback_list));
	routes.on("POST", "/v1/reports", device(&Provisioning::report_new));
	routes.on("PUT", "/v1/reports/*/attachments/*",
		  device(&Provisioning::report_attach));
}

void Provisioning::set_member(const std::string &key,
			      const std::string &json_value)
{
	std::lock_guard<std::mutex> g(lock_);
	// config() pastes the value in unquoted, so it must be complete JSON text: a string needs its
	// own quotes. A key that config() already writes, such as "settings", would appear twice in
	// the document.
	if (json_value.empty())
		members_.erase(key);
	else
		members_[key] = json_value;
	bump();
}

void Provisioning::set_auto_claim(bool on, unsigned after_s)
{
	std::lock_guard<std::mutex> g(lock_);
	auto_claim_ = on;
	claim_after_s_ = after_s;
}

bool Provisioning::claim(const std::string &code)
{
	std::lock_guard<std::mutex> g(lock_);
	for (Pairing &p : pairings_)
		if (p.code == code) {
			// Claiming again simply moves the time to now, which also brings forward an automatic
			// claim that is still in the future. A code whose pairing has been enrolled is gone
			// from the list and gives false.
			p.claimed = std::chrono::steady_clock::now();
			return true;
		}
	return false;
}

bool Provisioning::claimed(const Pairing &p)
{
	// A time in the future still counts as unclaimed. With set_auto_claim(true, 5) a pairing polls
	// as "pending" for five seconds and then as "claimed", with no timer involved; the steady
	// clock keeps this independent of changes to the system time.
	return p.claimed && *p.claimed <= std::chrono::steady_clock::now();
}

std::vector<std::string> Provisioning::codes() const
{
	std::lock_guard<std::mutex> g(lock_);
	std::vector<std::string> out;
	for (const Pairing &p : pairings_)
		out.push_back(p.code);
	return out;
}

void Provisioning::add_activation_key(const std::string &key)
{
	std::lock_guard<std::mutex> g(lock_);
	keys_.insert(key);
}

void Provisioning::bump()
{
	// Call with the lock held. The number is the entity tag of config(), so raising it from 1 to 2
	// makes a device that holds "r1" receive the whole document again instead of a 304. It does
	// not write the state file; settings_push() does that afterwards.
	revision_++;
}

void Provisioning::set_accounts(const std::string &json_array)
{
	std::lock_guard<std::mutex> g(lock_);
	accounts_ = json_array;
	bump();
}

void Provisioning::set_settings(const std::string &json_object)
{
	std::lock_guard<std::mutex> g(lock_);
	settings_ = json_object;
	bump();
}

void Provisioning::set_directory(const std::string &json_document)
{
	std::lock_guard<std::mutex> g(lock_);
	// The document's own "revision" member serves as its entity tag in directory(). New content
	// under an unchanged revision would still be answered with 304 to a client that holds the old
	// one.
	directory_ = json_document;
	bump();
}

void Provisioning::set_poll_interval(unsigned seconds)
{
	std::lock_guard<std::mutex> g(lock_);
	poll_s_ = seconds;
	bump();
}

std::string Provisioning::revision() const
{
	std::lock_guard<std::mutex> g(lock_);
	return "r" + std::to_string(revision_);
}

std::vector<std::string> Provisioning::devices() const
{
	std::lock_guard<std::mutex> g(lock_);
	std::vector<std::string> out;
	for (const auto &d : devices_)
		out.push_back(d.first);
	return out;
}

void Provisioning::revoke(const std::string &device_id,
			  const std::string &reason)
{
	std::lock_guard<std::mutex> g(lock_);
	auto it = devices_.find(device_id);
	if (it == devices_.end())
		return;
	// The device stays in the map, so that authorised() can still recognise it and answer with the
	// reason. An empty reason means valid, so passing "" lifts a revocation.
	it->second.revoked = reason;
	save_state();
}

Response Provisioning::pairing_new(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	Pairing p;
	// next_ also numbers devices, feedback and reports, so the numbers of one kind can have gaps.
	// The code is made from the value after the increment: the first pairing is "p1" and its
	// digits come from 2.
	p.id = "p" + std::to_string(next_++);
	p.code = make_code(next_);
	if (auto_claim_)
		p.claimed = std::chrono::steady_clock::now() + std::chrono::seconds(claim_after_s_);
	pairings_.push_back(p);
	return RouteTable::json(201, "{\"pairing_id\":" + jstr(p.id) +
				",\"code\":" + jstr(p.code) +
				",\"expires_in\":600,\"poll_interval\":1,"
				"\"signin\":true}");
}

Response Provisioning::pairing_poll(const Request &r)
{
	const std::string id = last_segment(r.path);
	std::lock_guard<std::mutex> g(lock_);
	// Polling changes nothing, so a client may repeat it. Once enroll() has used the pairing, the
	// same poll gives 404.
	for (const Pairing &p : pairings_)
		if (p.id == id)
			return RouteTable::json(200, std::string("{\"status\":") +
				(claimed(p) ? "\"claimed\"" : "\"pending\"") + "}");
	return RouteTable::error(404, "not_found");
}

Response Provisioning::new_device(const std::string &endpoint)
{
	// Call with the lock held. The id contains no dot, which authorised() relies on to split
	// "id.secret". This reply is where the client learns the secret; save_state() comes first, so
	// a kept state file is written before the client gets its credential.
	const std::string id = "dev" + std::to_string(next_++);
	Device d;
	d.secret = random_token(24);
	d.endpoint = endpoint;
	devices_[id] = d;
	save_state();
	return RouteTable::json(201, "{\"device_id\":" + jstr(id) +
				",\"device_secret\":" + jstr(d.secret) +
				",\"endpoint_id\":" + jstr(endpoint) + "}");
}

Response Provisioning::enroll(const Request &r)
{
	const std::string pid = jget(r.body, "pairing_id");
	const std::string key = jget(r.body, "token");
	std::lock_guard<std::mutex> g(lock_);
	// A token decides the request by itself: an unknown one is refused even if a valid pairing_id
	// came with it. The key is not used up, so it can enrol several devices.
	if (!key.empty())
		return keys_.count(key) ? new_device("ep-key")
					: RouteTable::error(400, "invalid_token");
	for (auto it = pairings_.begin(); it != pairings_.end(); ++it) {
		if (it->id != pid)
			continue;
		// The pairing stays in the list here, so the client can try again after the claim.
		if (!claimed(*it))
			return RouteTable::error(409, "not_claimed");
		// Removing the pairing makes it good for one enrolment. The iterator is invalid from here
		// on, which is why the loop is left at once.
		pairings_.erase(it);
		return new_device("ep-" + pid);
	}
	return RouteTable::error(404, "not_found");
}

Response Provisioning::signin_list(const Request &r)
{
	if (!identity_ || !identity_->access_ok(bearer_of(r)))
		return RouteTable::error(401, "invalid_token");
	return RouteTable::json(200, "{\"softphones\":[{\"endpoint_id\":\"ep-1\","
				"\"name\":\"Desk phone line\"}]}");
}

Response Provisioning::signin_enroll(const Request &r)
{
	if (!identity_ || !identity_->access_ok(bearer_of(r)))
		return RouteTable::error(401, "invalid_token");
	std::lock_guard<std::mutex> g(lock_);
	return new_device(jget(r.body, "endpoint_id"));
}

bool Provisioning::authorised(const Request &r, Response &refusal)
{
	const std::string bearer = bearer_of(r);
	const size_t dot = bearer.find('.');
	auto it = dot == std::string::npos ? devices_.end()
					   : devices_.find(bearer.substr(0, dot));
	// A bearer without a dot, an unknown id and a wrong secret get the same answer. The end() test
	// must come first, as it guards the access to the entry.
	if (it == devices_.end() || it->second.secret != bearer.substr(dot + 1)) {
		refusal = RouteTable::error(401, "invalid_credentials");
		return false;
	}
	// Tested after the secret, so the reason is told just to a caller that holds the device's
	// credential.
	if (!it->second.revoked.empty()) {
		refusal = RouteTable::error(401, it->second.revoked);
		return false;
	}
	return true;
}

Response Provisioning::config(const Request &r)
{
	Response rsp;
	// Built here because revision() would lock lock_ a second time and block forever.
	const std::string rev = "r" + std::to_string(revision_);
	if (not_modified(r, rev, rsp))
		return rsp;
	std::string body = "{\"revision\":" + jstr(rev) +
			   ",\"poll_interval\":" + std::to_string(poll_s_) +
			   ",\"settings\":" + kept_.over(settings_) +
			   ",\"accounts\":" + accounts_;
	if (!directory_.empty())
		body += ",\"directory_revision\":" + jstr(jget(directory_, "revision"));
	for (const auto &m : members_)
		body += "," + jstr(m.first) + ":" + m.second;
	rsp.body = body + "}";
	return rsp;
}

Response Provisioning::settings_push(const Request &r)
{
	/* Every change is taken and joins the configuration under a new
	 * revision, as the hosted service holds what it accepted (a computer
	 * drops a value once the service has it); kept across runs where the
	 * state is kept. */
	const std::vector<std::string> taken = kept_.take(r.body);
	// A push from which nothing is taken leaves the revision alone, so devices do not fetch again
	// for it. The revision is raised before saving, so that the file holds the number sent in the
	// reply.
	if (!taken.empty()) {
		bump();
		save_state();
	}
	std::string keys;
	for (const std::string &k : taken)
		keys += (keys.empty() ? "" : ",") + jstr(k);
	return RouteTable::json(200, "{\"accepted\":[" + keys +
				"],\"rejected\":[],\"revision\":" +
				jstr("r" + std::to_string(revision_)) + "}");
}

Response Provisioning::directory(const Request &r)
{
	Response rsp;
	if (directory_.empty())
		return RouteTable::error(404, "not_found");
	if (not_modified(r, jget(directory_, "revision"), rsp))
		return rsp;
	rsp.body = directory_;
	return rsp;
}

Response Provisioning::feedback_send(const Request &r)
{
	const std::string ref = "FB-" + std::to_string(next_++);
	// Entries are stored as finished JSON objects, which feedback_list() merely joins with commas;
	// the texts from the request go through jstr() for that reason. They live in memory and are
	// not part of the state file.
	feedback_.push_back("{\"ref\":" + jstr(ref) + ",\"kind\":" +
			    jstr(jget(r.body, "kind")) + ",\"title\":" +
			    jstr(jget(r.body, "title")) +
			    ",\"status\":\"new\",\"created_at\":" +
			    std::to_string(time(nullptr)) + "}");
	return RouteTable::json(201, "{\"ref\":" + jstr(ref) + "}");
}

Response Provisioning::feedback_list(const Request &r)
{
	std::string items;
	for (const std::string &f : feedback_)
		items += (items.empty() ? "" : ",") + f;
	return RouteTable::json(200, "{\"feedback\":[" + items + "]}");
}

/* A support report: a gzip archive with its description in "X-Report". */
Response Provisioning::report_new(const Request &r)
{
	if (r.body.empty() || r.header("X-Report").empty())
		return RouteTable::error(400, "bad_request");
	// The archive is neither unpacked nor stored; the client gets a reference number for it.
	return RouteTable::json(201, "{\"ref\":" +
				jstr("REP-" + std::to_string(next_++)) + "}");
}

Response Provisioning::report_attach(const Request &r)
{
	if (r.body.empty())
		return RouteTable::error(400, "bad_request");
	return RouteTable::json(201, "{}");
}

} // namespace svc
