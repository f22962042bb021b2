// The cause a log line gives for a request of the service that failed.
#pragma once

#include <cstddef>
#include <cstdint>

/* Room for any cause net_failure_cause writes. */
#define NET_CAUSE_MAX 128

/* Why a request failed, in a word or the system's words: the system's
 * error when there was one (err, written into buf); else "refused" for
 * an answer with a status outside 200..299; else fault, what was wrong
 * with the answer ("bad_reply" when null). Never the text of error 0
 * ("Success"): a failure of the service names its status through this. */
const char *net_failure_cause(char *buf, size_t size, int err,
			      uint16_t status, const char *fault);
