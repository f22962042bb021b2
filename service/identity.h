// The identity service of the local service: a login page that signs the
// demo user in at once and redirects back with a code, "/token" that
// checks the PKCE verifier, "/refresh" and "/revoke". As the hosted
// service does, it can keep its users' sessions (their refresh tokens)
// across runs, in a file of its own. Thread-safe.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace svc {

class Identity {
public:
	void install(RouteTable &routes);

	/* Keeps the sessions in the file at path: those it holds are taken
	 * up, and it is written again at every change. False when the file
	 * is there but is no such state. */
	bool keep_state(const std::string &path);

	void set_email(const std::string &email);
	void set_lifetime(unsigned seconds);
	/* Whether a bearer token is a live access token. */
	bool access_ok(const std::string &token) const;
	/* A refresh token of a user signed in earlier (what a client keeps
	 * across restarts). */
	std::string issue_refresh_token();
	/* Refresh tokens are refused from now on (the user signed out
	 * elsewhere). */
	void revoke_all();

private:
	struct Grant {
		std::string challenge, redirect;
	};

	Response login(const Request &r);
	Response token(const Request &r);
	Response refresh(const Request &r);
	Response revoke(const Request &r);
	Response tokens();   /* with the lock held */
	void save_state();   /* with the lock held */

	mutable std::mutex lock_;
	std::string email_ = "demo@example.com";
	unsigned lifetime_ = 3600;
	std::map<std::string, Grant> codes_;
	std::set<std::string> refresh_;
	std::set<std::string> access_;
	std::string state_path_;
};

} // namespace svc
