// svilo-service: the local stand-in of the hosted service with its demo
// data, for trying the program without the real one. Prints its URL, CA
// file and activation key, and serves until interrupted. --releases serves
// a folder of releases under /updates/ (see releases.h); --state keeps the
// enrolled computers and their users' settings in a file across runs, and
// the users' sign-ins in that file's name followed by ".signins";
// --sip-port puts the demo lines on the SIP server at that port of
// 127.0.0.1 (5060 without it) and publishes the voicemail's
// message-waiting state to it; --stun-server (host:port) is the STUN
// server that the demo's settings give the network test; --seed-year adds
// a year of a busy office's texts, contacts and calls for the signed-in
// user; --claim-after claims each pairing code that many seconds after it
// is handed out rather than at once, as an administrator would at the
// portal.
#include "demo.h"
#include "service.h"
#include "year.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

volatile sig_atomic_t quit;

void on_signal(int) { quit = 1; }

} // namespace

int main(int argc, char **argv)
{
	int port = 8443, sip_port = 0, claim_after = 0;
	std::string dir = ".", releases, state, stun;
	bool year = false;
	for (int i = 1; i < argc; i++) {
		const std::string a = argv[i];
		if (a == "--port" && i + 1 < argc)
			port = atoi(argv[++i]);
		else if (a == "--dir" && i + 1 < argc)
			dir = argv[++i];
		else if (a == "--releases" && i + 1 < argc)
			releases = argv[++i];
		else if (a == "--state" && i + 1 < argc)
			state = argv[++i];
		else if (a == "--sip-port" && i + 1 < argc)
			sip_port = atoi(argv[++i]);
		else if (a == "--stun-server" && i + 1 < argc &&
			 std::string(argv[i + 1]).find_first_not_of(
				 "0123456789abcdefghijklmnopqrstuvwxyz"
				 "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") == std::string::npos)
			stun = argv[++i];
		else if (a == "--seed-year")
			year = true;
		else if (a == "--claim-after" && i + 1 < argc &&
			 (claim_after = atoi(argv[i + 1])) >= 0 && claim_after <= 3600)
			++i;
		else {
			fprintf(stderr, "usage: svilo-service [--port N] [--dir DIR] "
				"[--releases DIR] [--state FILE] [--sip-port N] "
				"[--stun-server HOST:PORT] "
				"[--seed-year] [--claim-after SECONDS]\n");
			return 2;
		}
	}
	svc::Service service;
	svc::load_demo(service, sip_port > 0 ? sip_port : 5060, stun);
	service.provisioning().set_auto_claim(true, unsigned(claim_after));
	if (year)
		svc::seed_year(service, time(nullptr));
	service.releases().set_dir(releases);
	if (!state.empty() && (!service.provisioning().keep_state(state) ||
			       !service.identity().keep_state(state + ".signins"))) {
		fprintf(stderr, "svilo-service: %s is not a state this service wrote\n",
			state.c_str());
		return 1;
	}
	if (!service.start(dir, port)) {
		fprintf(stderr, "svilo-service: cannot listen on port %d\n", port);
		return 1;
	}
	if (sip_port > 0)
		service.message_waiting().start(sip_port);
	printf("url %s\nca_file %s\nactivation_key %s\n", service.url().c_str(),
	       service.ca_file().c_str(), svc::demo_activation_key);
	fflush(stdout);
	signal(SIGINT, on_signal);
	signal(SIGTERM, on_signal);
	while (!quit)
		pause();
	return 0;
}
