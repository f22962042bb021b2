// Pieces of URLs made from data: path segments and query values.
#pragma once

#include "compat.h"

/* True for a non-empty segment of printable ASCII without blank, "/", "?",
 * "#" and "%": a text that cannot leave its place in a URL path. */
bool net_path_segment_ok(const char *seg);

/* Percent-encoding of a query or form value: 0-9 A-Z a-z - . _ ~ are
 * copied, every other byte becomes "%" and two upper-case hex digits. */
int net_pct_encode(struct re_printf *pf, const char *text);
