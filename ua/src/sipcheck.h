// Requests whose framing can't be trusted are refused before any listener
// sees them. Core thread only.
#pragma once

#include "compat.h"

/* Answers 400 and returns true for a request that has an empty Call-ID,
 * or a Content-Length that is not a number or, on UDP, claims more bytes
 * than the datagram brought. ACK is never answered. */
bool sipcheck_refused(const struct sip_msg *msg);
