/*
 * Finds pieces of markup by plain text search within a length-bound buffer, without building a
 * tree. scan_find does the searching and the other scans narrow a range around its result. What
 * they return points into the caller's text, except for scan_copy, which makes a terminated copy.
 */
#include "textscan.h"

#include <cstring>

const char *scan_find(const struct pl *text, const char *needle)
{
	const size_t n = strlen(needle);
	// An empty needle finds nothing instead of matching everywhere.
	if (!text || !text->p || !n || text->l < n)
		return nullptr;
	for (size_t i = 0; i + n <= text->l; i++)
		if (text->p[i] == needle[0] && !memcmp(text->p + i, needle, n))
			return text->p + i;
	return nullptr;
}

bool scan_from(const struct pl *text, const char *needle, struct pl *out)
{
	const char *at = scan_find(text, needle);
	if (!at)
		return false;
	out->p = at;
	out->l = text->l - (size_t)(at - text->p);
	return true;
}

void scan_until(struct pl *text, const char *needle)
{
	const char *at = scan_find(text, needle);
	if (at)
		text->l = (size_t)(at - text->p);
}

bool scan_attr(const struct pl *elem, const char *name, struct pl *val)
{
	struct pl tag = *elem;
	// Cutting at the first ">" keeps attributes of later elements out of the search.
	scan_until(&tag, ">");

	char needle[64];
	// The leading blank stops "id" from matching inside "call-id".
	if (re_snprintf(needle, sizeof(needle), " %s=\"", name) < 0)
		return false;
	const char *at = scan_find(&tag, needle);
	if (!at)
		return false;
	struct pl rest;
	rest.p = at + strlen(needle);
	rest.l = tag.l - (size_t)(rest.p - tag.p);
	const char *quote = pl_strchr(&rest, '"');
	val->p = rest.p;
	// Without a closing quote the attribute counts as present, but with an empty value.
	val->l = quote ? (size_t)(quote - rest.p) : 0;
	return true;
}

void scan_text(const struct pl *text, const char *open, struct pl *val)
{
	*val = pl_null;
	struct pl at;
	if (!scan_from(text, open, &at))
		return;
	const char *gt = pl_strchr(&at, '>');
	if (!gt)
		return;
	// The range starts after the opening tag's ">", and the next "</" of any element ends it.
	struct pl body = {gt + 1, at.l - (size_t)(gt + 1 - at.p)};
	const char *end = scan_find(&body, "</");
	if (!end)
		return;
	val->p = body.p;
	val->l = (size_t)(end - body.p);
}

void scan_copy(char *buf, size_t size, const struct pl *pl)
{
	if (!size)
		return;
	// One byte is kept for the terminator: "abcdef" in a buffer of 4 becomes "abc". A null source
	// gives an empty string.
	const size_t n = pl && pl->p ? (pl->l < size - 1 ? pl->l : size - 1) : 0;
	if (n)
		memcpy(buf, pl->p, n);
	buf[n] = '\0';
}
