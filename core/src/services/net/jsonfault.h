// Why a reply body is not one JSON object that the service clients read.
#pragma once

#include "compat.h"

#include <cstddef>
#include <cstdint>

/* The fault of body as one JSON object nested at most max_depth deep and
 * within the bounds of a JSON text (compat.h), in words ("the reply is
 * empty", "... is not JSON", "... nests too deep", "... holds too many
 * values", "... is not a JSON object"); null when it is one. Reads the
 * nesting without recursion, so any depth is safe. */
const char *net_json_fault(const uint8_t *body, size_t len,
			   unsigned max_depth);
/* net_json_fault, with the judge's verdict into *verdict (when given):
 * JSON_VALID only when the body is one JSON object as asked. */
const char *net_json_fault_judged(const uint8_t *body, size_t len,
				  unsigned max_depth,
				  enum json_verdict *verdict);

/* The words of a verdict of the judge as net_json_fault says them; null
 * for JSON_VALID. */
const char *net_json_verdict_words(enum json_verdict verdict);

/* Whether the verdict refuses a text for holding more than a JSON text
 * may (one of the bounds), rather than for its form. */
bool net_json_verdict_bound(enum json_verdict verdict);
