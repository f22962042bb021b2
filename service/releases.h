// The update server of the local service: the files of a folder served
// under /updates/<channel>/<file> (the release feed "RELEASE", the notes
// "notes.json", packages with their ".sha256" and ".sig"), each file
// streamed from disk. Tests make the folder (scripts/sign-release.sh signs
// the packages) and may have a package's connection cut part-way.
// Thread-safe.
#pragma once

#include "routes.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace svc {

class Releases {
public:
	void install(RouteTable &routes);
	/* The folder whose sub-folders are the channels. */
	void set_dir(const std::string &dir);
	/* The file of that name (any channel) ends its connection after
	 * bytes of it, short of its announced length. */
	void cut_after(const std::string &name, uint64_t bytes);
	/* The file of that name stops after bytes of it until go_on() (or
	 * 30 s). */
	void hold_after(const std::string &name, uint64_t bytes);
	void go_on();

private:
	Response serve(const Request &r);

	mutable std::mutex lock_;
	std::string dir_;
	std::map<std::string, uint64_t> cuts_;
	std::map<std::string, uint64_t> holds_;
	std::condition_variable held_;
	bool go_on_ = false;
};

} // namespace svc
