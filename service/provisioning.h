// The provisioning and data API of the local service under "/v1/":
// pairing by code, enrolment by claimed code, activation key or sign-in,
// the configuration of each device (lines, settings), the settings push,
// the company directory and feedback. Thread-safe; tests change the data
// while the core talks to it.
#pragma once

#include "kept_settings.h"
#include "routes.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace svc {

class Identity;

class Provisioning {
public:
	/* Routes of this API, answering through this object. */
	void install(RouteTable &routes, Identity *identity);

	/* Pairing codes handed out from now on are claimed by themselves,
	 * after_s seconds later (0: at once), as an administrator claims one
	 * at the portal; else only by claim(). */
	void set_auto_claim(bool on, unsigned after_s = 0);
	bool claim(const std::string &code);
	/* Every code handed out so far, oldest first. */
	std::vector<std::string> codes() const;
	void add_activation_key(const std::string &key);

	/* The "accounts" array (JSON text) of every device's configuration,
	 * the "settings" object, and the directory document ("" for none).
	 * Each change gives the configuration a new revision. */
	void set_accounts(const std::string &json_array);
	void set_settings(const std::string &json_object);
	void set_directory(const std::string &json_document);
	void set_poll_interval(unsigned seconds);
	/* A further top-level member of the configuration (its JSON text;
	 * "" removes it), for the data clients that follow it. */
	void set_member(const std::string &key, const std::string &json_value);
	std::string revision() const;

	/* Devices enrolled so far, and their revocation: the next request of
	 * that device answers 401 with reason as its error code. */
	std::vector<std::string> devices() const;
	void revoke(const std::string &device_id, const std::string &reason);

	/* The setting changes that users push are taken and held, each a
	 * new revision of the configuration, as the hosted service does.
	 * With a state file, they and the enrolled computers are kept in the
	 * file at path, read back now and rewritten at each change, so that
	 * a restart of the service still knows them. False when the file
	 * exists and cannot be read as such a state. */
	bool keep_state(const std::string &path);

private:
	struct Pairing {
		std::string id, code;
		/* Claimed from then on; none: not claimed. */
		std::optional<std::chrono::steady_clock::time_point> claimed;
	};
	static bool claimed(const Pairing &p);
	struct Device {
		std::string secret, endpoint;
		std::string revoked;   /* reason, "" while valid */
	};

	Response pairing_new(const Request &r);
	Response pairing_poll(const Request &r);
	Response enroll(const Request &r);
	Response signin_list(const Request &r);
	Response signin_enroll(const Request &r);
	Response config(const Request &r);
	Response settings_push(const Request &r);
	Response directory(const Request &r);
	Response feedback_send(const Request &r);
	Response feedback_list(const Request &r);
	Response report_new(const Request &r);
	Response report_attach(const Request &r);

	/* Whether the request's bearer is a valid device credential; else
	 * the refusal to send. With the lock held. */
	bool authorised(const Request &r, Response &refusal);
	Response new_device(const std::string &endpoint);
	void bump();
	/* Rewrites the state file (when one is kept). With the lock held. */
	void save_state();

	mutable std::mutex lock_;
	Identity *identity_ = nullptr;
	bool auto_claim_ = false;
	unsigned claim_after_s_ = 0;
	unsigned next_ = 1;
	unsigned revision_ = 1;
	unsigned poll_s_ = 900;
	std::vector<Pairing> pairings_;
	std::set<std::string> keys_;
	std::map<std::string, std::string> members_;
	std::map<std::string, Device> devices_;
	std::string accounts_ = "[]";
	std::string settings_ = "{}";
	std::string directory_;
	std::vector<std::string> feedback_;
	std::string state_path_;
	KeptSettings kept_;
};

} // namespace svc
