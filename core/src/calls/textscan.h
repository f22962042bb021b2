// A plain text scan of the XML documents that the service sends in
// NOTIFY bodies (dialog-info, forwarding events): exact tags and
// attributes, no XML parser. Every search stays inside the given text.
#pragma once

#include "compat.h"

/* The first occurrence of needle in text, or nullptr. */
const char *scan_find(const struct pl *text, const char *needle);
/* The text from the first occurrence of needle on (needle included);
 * false when there is none. */
bool scan_from(const struct pl *text, const char *needle, struct pl *out);
/* The part of text before the first occurrence of needle, or all of it. */
void scan_until(struct pl *text, const char *needle);
/* Attribute name of the element that text starts: a blank, the name, '='
 * and '"' before the element's first '>'; its value runs to the next '"'
 * before that '>', else it is empty. False when the attribute is absent. */
bool scan_attr(const struct pl *elem, const char *name, struct pl *val);
/* The text of the first element whose tag starts with open ("<state"):
 * from the first '>' after it up to the next "</". Empty when absent. */
void scan_text(const struct pl *text, const char *open, struct pl *val);
/* Copies pl into a buffer of size bytes, cut to fit. */
void scan_copy(char *buf, size_t size, const struct pl *pl);
