// The contacts API of the local service: the user's contacts with their
// revisions, the address books, and the uploads of changes (creates,
// patches, deletes, overlays). A change to a book that is not writable
// is rejected. Thread-safe.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

class Contacts {
public:
	void install(RouteTable &routes);
	/* The "books" array (JSON text). */
	void set_books(const std::string &json_array);
	/* A contact held by the service (JSON object text with an "id"). */
	void add(const std::string &json_object);
	/* Adds n made-up contacts of the personal book ("g1" ... "gN"), each
	 * with a name, one number and a note of note_bytes: a large address
	 * book for the tests. */
	void generate(size_t n, size_t note_bytes = 0);
	/* Contacts per fetch reply (0: all in one). */
	void set_page(size_t n);
	size_t count() const;

private:
	struct Held {
		std::string id, json;
		uint64_t seq;
	};
	Response changes(const Request &r);
	Response fetch(const Request &r);
	bool writable(const std::string &book) const;
	void put(const std::string &id, const std::string &json);

	mutable std::mutex lock_;
	std::vector<Held> held_;
	std::string books_ = "[]";
	std::map<std::string, bool> writable_;
	uint64_t seq_ = 0;
	size_t page_ = 0;
};

} // namespace svc
