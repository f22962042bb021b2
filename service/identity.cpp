// The local identity service.
#include "identity.h"

#include "json_text.h"
#include "state_file.h"

#include <cstdio>
#include <re.h>

namespace svc {

// Runs a small authorization-code sign-in with PKCE: login stores a challenge under a fresh code,
// token trades that code and the matching verifier for tokens, and refresh swaps a refresh token
// for a new pair. Handlers and setters share the sets and maps under one mutex, while tokens and
// save_state expect their caller to hold it. Refresh tokens go to the state file once keep_state
// has named one; access tokens live in memory alone. The routes capture this, so the object must
// outlive them.
void Identity::install(RouteTable &routes)
{
	routes.on("GET", "/login", [this](const Request &r) { return login(r); });
	routes.on("POST", "/token", [this](const Request &r) { return token(r); });
	routes.on("POST", "/refresh", [this](const Request &r) { return refresh(r); });
	routes.on("POST", "/revoke", [this](const Request &r) { return revoke(r); });
}

bool Identity::keep_state(const std::string &path)
{
	std::lock_guard<std::mutex> g(lock_);
	bool exists = false;
	const std::string state = read_state_file(path, exists);
	// With no file yet the path is just remembered, and the first change to the refresh tokens
	// writes it.
	if (!exists) {
		state_path_ = path;
		return true;
	}
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, state.data(), state.size(), 4))
		return false;
	const struct odict_entry *kept = odict_lookup(o, "refresh_tokens");
	// The entry belongs to o, so its type has to be read before o is released.
	const bool shaped = kept && kept->type == ODICT_ARRAY;
	mem_deref(o);
	if (!shaped)
		return false;
	for (const std::string &token : jarray_strings(state, "refresh_tokens"))
		if (!token.empty())
			refresh_.insert(token);
	// Set last: a file that fails the checks above leaves the path empty, so save_state won't
	// overwrite it.
	state_path_ = path;
	return true;
}

void Identity::save_state()
{
	if (state_path_.empty())
		return;
	std::string tokens;
	for (const std::string &token : refresh_)
		tokens += (tokens.empty() ? "" : ",") + jstr(token);
	if (!write_state_file(state_path_, "{\"refresh_tokens\":[" + tokens + "]}\n"))
		fprintf(stderr, "svilo-service: cannot write %s\n", state_path_.c_str());
}

void Identity::set_email(const std::string &email)
{
	std::lock_guard<std::mutex> g(lock_);
	email_ = email;
}

void Identity::set_lifetime(unsigned seconds)
{
	std::lock_guard<std::mutex> g(lock_);
	lifetime_ = seconds;
}

bool Identity::access_ok(const std::string &token) const
{
	std::lock_guard<std::mutex> g(lock_);
	return access_.count(token) > 0;
}

void Identity::revoke_all()
{
	std::lock_guard<std::mutex> g(lock_);
	refresh_.clear();
	access_.clear();
	save_state();
}

Response Identity::login(const Request &r)
{
	const std::string back = r.param("return_to");
	// A challenge is a SHA-256 in unpadded base64url: 32 bytes encode to 44 characters, less one
	// "=", which makes 43.
	if (r.param("client_id") != "svilo" || back.empty() ||
	    r.param("code_challenge_method") != "S256" ||
	    r.param("code_challenge").size() != 43)
		return RouteTable::error(400, "invalid_request");
	const std::string code = random_token(16);
	{
		std::lock_guard<std::mutex> g(lock_);
		codes_[code] = {r.param("code_challenge"), back};
	}
	Response rsp;
	rsp.status = 302;
	rsp.headers.emplace_back("Location", back + "?code=" + code +
				 "&state=" + r.param("state"));
	return rsp;
}

Response Identity::tokens()
{
	const std::string claims = "{\"email\":" + jstr(email_) + "}";
	// The random third part keeps two tokens for the same email distinct; access_ok looks the
	// whole string up and decodes nothing.
	const std::string access = b64url("{\"alg\":\"none\"}") + "." +
				   b64url(claims) + "." + random_token(8);
	const std::string refresh = random_token(24);
	access_.insert(access);
	refresh_.insert(refresh);
	save_state();
	return RouteTable::json(200, "{\"access_token\":" + jstr(access) +
				",\"refresh_token\":" + jstr(refresh) +
				",\"expires_in\":" + std::to_string(lifetime_) +
				"}");
}

Response Identity::token(const Request &r)
{
	const std::string code = form_get(r.body, "code");
	std::lock_guard<std::mutex> g(lock_);
	auto it = codes_.find(code);
	if (form_get(r.body, "grant_type") != "authorization_code" ||
	    form_get(r.body, "client_id") != "svilo" || it == codes_.end() ||
	    s256(form_get(r.body, "code_verifier")) != it->second.challenge ||
	    form_get(r.body, "redirect_uri") != it->second.redirect)
		return RouteTable::json(400, "{\"error\":\"invalid_grant\"}");
	// Erased before the tokens are made, so a code works once; a failed attempt above leaves it in
	// place.
	codes_.erase(it);
	return tokens();
}

std::string Identity::issue_refresh_token()
{
	std::lock_guard<std::mutex> lk(lock_);
	const std::string refresh = random_token(24);
	refresh_.insert(refresh);
	save_state();
	return refresh;
}

Response Identity::refresh(const Request &r)
{
	const std::string rt = jget(r.body, "refresh_token");
	std::lock_guard<std::mutex> g(lock_);
	// The old token is used up here, and the save in tokens() records its removal and its
	// successor in one write.
	if (!refresh_.erase(rt))
		return RouteTable::json(401, "{\"error\":\"invalid_grant\"}");
	return tokens();
}

Response Identity::revoke(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	if (refresh_.erase(jget(r.body, "refresh_token")))
		save_state();
	return RouteTable::json(200, "{}");
}

} // namespace svc
