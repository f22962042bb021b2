// The data clients' tests: a core with the local service beside it, and
// what they all look at: events since a point, log lines, state files.
#pragma once

#include "service_fixture.h"

#include <fstream>
#include <sstream>

class DataFixture : public ServiceFixture {
protected:
	/* How many events named ev came from index from on. */
	size_t count_since(const std::string &ev, size_t from)
	{
		const std::vector<Json> all = core.events();
		size_t n = 0;
		for (size_t i = from; i < all.size(); i++)
			n += all[i].str("ev") == ev;
		return n;
	}
	/* The first "log" event from index from on whose line begins with
	 * prefix. */
	Json logged(const std::string &prefix, size_t from,
		    ms timeout = ms(15000))
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "log" &&
			       ev.str("msg").rfind(prefix, 0) == 0;
		}, timeout, from);
	}
	/* The text of a file of the core's data directory ("" when none). */
	std::string file_text(const std::string &name)
	{
		std::ifstream f(data_file(name));
		std::stringstream s;
		s << f.rdbuf();
		return s.str();
	}
};
