// Why a reply body is not one JSON object that the service clients read.
#pragma once

#include <cstddef>
#include <cstdint>

/* The fault of body as one JSON object nested at most max_depth deep and
 * within the bounds of a JSON text (compat.h), in words ("the reply is
 * empty", "... is not JSON", "... nests too deep", "... holds too many
 * values", "... is not a JSON object"); null when it is one. Reads the
 * nesting without recursion, so any depth is safe. */
const char *net_json_fault(const uint8_t *body, size_t len,
			   unsigned max_depth);
