// The local stand-in of the hosted service: an HTTPS server on 127.0.0.1
// with a certificate from a throw-away CA, its route table and request
// log, and the behaviour of the service's APIs behind them. Used in-process by the tests (start(), then script routes and read
// the log) and by the standalone program svilo-service.
#pragma once

#include "certs.h"
#include "chat.h"
#include "https_server.h"
#include "identity.h"
#include "message_waiting.h"
#include "provisioning.h"
#include "releases.h"
#include "routes.h"
#include "shares.h"
#include "sms.h"
#include "voicemail.h"
#include "agents.h"
#include "calls.h"
#include "cell.h"
#include "contacts.h"
#include "notices.h"
#include "places.h"
#include "spam.h"

#include <memory>
#include <string>

namespace svc {

class Service {
public:
	Service();
	~Service();
	Service(const Service &) = delete;
	Service &operator=(const Service &) = delete;

	/* Makes a CA and a certificate for 127.0.0.1 and localhost, writes
	 * the CA to dir/"service-ca.pem", and listens (port 0: any). */
	bool start(const std::string &dir, int port = 0);
	/* Listens with a certificate of the caller's (TLS tests). */
	bool start_with(const Cert &server_cert, int port = 0);
	void stop();

	int port() const { return server_.port(); }
	std::string url() const;              /* https://127.0.0.1:<port> */
	const std::string &ca_file() const { return ca_file_; }
	const Cert &ca() const { return ca_; }
	RouteTable &routes() { return routes_; }
	Provisioning &provisioning() { return prov_; }
	Identity &identity() { return identity_; }
	Voicemail &voicemail() { return voicemail_; }
	MessageWaiting &message_waiting() { return message_waiting_; }
	Shares &shares() { return shares_; }
	Chat &chat() { return chat_; }
	Spam &spam() { return spam_; }
	Places &places() { return places_; }
	Notices &notices() { return notices_; }
	Contacts &contacts() { return contacts_; }
	Calls &calls() { return calls_; }
	Agents &agents() { return agents_; }
	Sms &sms() { return sms_; }
	Releases &releases() { return releases_; }

private:
	Cert ca_;
	std::string ca_file_;
	RouteTable routes_;
	Provisioning prov_;
	Identity identity_;
	MessageWaiting message_waiting_;
	Voicemail voicemail_;
	Shares shares_;
	Chat chat_;
	Spam spam_;
	Places places_;
	Cell cell_;
	Notices notices_;
	Contacts contacts_;
	Calls calls_;
	Agents agents_;
	Sms sms_;
	Releases releases_;
	HttpsServer server_;
};

} // namespace svc
