// A year of a busy office's data for the signed-in user, on top of the
// demo data set: three text numbers with 20,000 conversations between
// them (each a customer's text and its answer, spread over the year up to
// now), 5,000 contacts of the personal book (a quarter of the
// conversations are with them) and 3,000 calls of history. Made in one
// pass, so that the service starts at once with it.
#pragma once

#include "service.h"

#include <cstdint>

namespace svc {

struct YearSize {
	size_t conversations = 20000;
	size_t contacts = 5000;
	size_t calls = 3000;
};

/* Adds the year to the service's data; now: the newest time, in seconds
 * since the epoch. */
void seed_year(Service &service, int64_t now, const YearSize &size = {});

} // namespace svc
