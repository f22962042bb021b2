// The local service: certificates, server and routes together.
#include "service.h"

namespace svc {

// Only wires routes and callbacks; nothing listens until start() or start_with(). The pointers to
// identity_ and prov_ handed out here stay valid because the class can't be copied.
Service::Service()
{
	prov_.install(routes_, &identity_);
	identity_.install(routes_);
	voicemail_.install(routes_);
	// message_waiting_ is declared before voicemail_, so it is built first and destroyed last, and
	// this callback doesn't outlive its target.
	voicemail_.on_counts([this](int line, int fresh, int old) {
		message_waiting_.publish(line, fresh, old);
	});
	shares_.install(routes_);
	chat_.install(routes_);
	spam_.install(routes_);
	places_.install(routes_);
	cell_.install(routes_);
	notices_.install(routes_);
	contacts_.install(routes_);
	calls_.install(routes_);
	agents_.install(routes_, &prov_);
	sms_.install(routes_, &identity_);
	releases_.install(routes_);
}
Service::~Service() { stop(); }

bool Service::start(const std::string &dir, int port)
{
	ca_ = Cert::authority("Sulvan Ilo local service CA");
	ca_file_ = dir + "/service-ca.pem";
	if (!ca_.ok() || !ca_.write(ca_file_))
		return false;
	return start_with(Cert::server(ca_, {"127.0.0.1", "localhost"}), port);
}

bool Service::start_with(const Cert &server_cert, int port)
{
	// A certificate that could not be made ends the start here, before server_ tries to listen.
	return server_cert.ok() &&
	       server_.start(server_cert.cert_pem(), server_cert.key_pem(),
			     [this](const Request &r) {
				     return routes_.dispatch(r);
			     }, port);
}

void Service::stop()
{
	// Also runs from the destructor, so after an explicit stop() it runs a second time.
	routes_.clear_holds();
	server_.stop();
}

std::string Service::url() const
{
	return "https://127.0.0.1:" + std::to_string(port());
}

} // namespace svc
