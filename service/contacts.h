// The contacts API of the local service: the user's contacts with their
// revisions, the address books, the overlays (per-contact settings such
// as a busy-lamp watch), the line-key placements and the capabilities,
// and the uploads of changes (creates, patches, deletes, overlays). A
// change to a book that is not writable is rejected. Thread-safe.
#pragma once

#include "routes.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct odict;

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
	/* An overlay (JSON object text with "scope", "contact_id", an
	 * optional "phone_id" and "attrs"): it replaces the one of the same
	 * scope, contact and phone. */
	void add_overlay(const std::string &json_object);
	/* The line-key placements (JSON array text) and the capabilities
	 * (JSON object text). */
	void set_placements(const std::string &json_array);
	void set_capabilities(const std::string &json_object);
	/* Contacts per fetch reply (0: all in one). */
	void set_page(size_t n);
	size_t count() const;

private:
	struct Held {
		std::string id, json;
		uint64_t seq;
	};
	/* Something that goes down with a fetch since before its seq. */
	struct Versioned {
		std::string json;     /* "" while none */
		uint64_t seq = 0;
	};
	struct Overlay {
		std::string scope, contact, phone;
		std::map<std::string, long long> attrs;
		uint64_t seq;
	};
	Response changes(const Request &r);
	Response fetch(const Request &r);
	bool writable(const std::string &book) const;
	void put(const std::string &id, const std::string &json);
	/* Merges attrs (integers set, others removed) into the overlay of
	 * scope, contact and phone, with a new seq. */
	void put_overlay(const struct odict *overlay);
	std::string overlays_since(uint64_t since) const;

	mutable std::mutex lock_;
	std::vector<Held> held_;
	std::vector<Overlay> overlays_;
	Versioned placements_, capabilities_;
	std::string books_ = "[]";
	std::map<std::string, bool> writable_;
	uint64_t seq_ = 0;
	size_t page_ = 0;
};

} // namespace svc
