// Splitting an object's text into members by delimiters alone.
#include "jsonmembers.h"

#include <cerrno>
#include <cstring>

namespace {

struct cursor {
	const char *p;
	const char *end;
};

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_blanks(cursor &c)
{
	while (c.p < c.end && is_blank(*c.p))
		c.p++;
}

bool at(const cursor &c, char ch)
{
	return c.p < c.end && *c.p == ch;
}

/* Past the string that starts at c.p (its opening quote); false when it
 * never closes. Its bytes are not judged. */
bool skip_string(cursor &c)
{
	for (const char *q = c.p + 1; q < c.end; q++) {
		if (*q == '\\') {
			if (++q == c.end)
				return false;
			continue;
		}
		if (*q == '"') {
			c.p = q + 1;
			return true;
		}
	}
	return false;
}

/* Past the object or array that starts at c.p, counting brackets of
 * either kind (a mismatch is the strict check's to find). */
bool skip_container(cursor &c)
{
	size_t depth = 0;
	while (c.p < c.end) {
		const char ch = *c.p;
		if (ch == '"') {
			if (!skip_string(c))
				return false;
			continue;
		}
		c.p++;
		if (ch == '{' || ch == '[')
			depth++;
		else if ((ch == '}' || ch == ']') && --depth == 0)
			return true;
	}
	return false;
}

/* A number or a word: up to the next delimiter or blank. */
bool skip_scalar(cursor &c)
{
	const char *start = c.p;
	while (c.p < c.end && *c.p != ',' && *c.p != '}' && *c.p != ']' &&
	       !is_blank(*c.p))
		c.p++;
	return c.p > start;
}

bool skip_value(cursor &c)
{
	if (at(c, '"'))
		return skip_string(c);
	if (at(c, '{') || at(c, '['))
		return skip_container(c);
	return skip_scalar(c);
}

void set_span(struct pl *pl, const char *start, const char *end)
{
	pl->p = start;
	pl->l = (size_t)(end - start);
}

/* One member at c.p: its name, a colon, its value. */
bool read_member(cursor &c, struct json_member *m)
{
	const char *start = c.p;
	if (!at(c, '"') || !skip_string(c))
		return false;
	set_span(&m->name, start, c.p);
	skip_blanks(c);
	if (!at(c, ':'))
		return false;
	c.p++;
	skip_blanks(c);
	start = c.p;
	if (!skip_value(c))
		return false;
	set_span(&m->value, start, c.p);
	return true;
}

} // namespace

int json_members(const char *text, size_t len, json_member_h *h, void *arg)
{
	if (!text || !h)
		return EINVAL;
	cursor c = {text, text + len};
	skip_blanks(c);
	if (!at(c, '{'))
		return EBADMSG;
	c.p++;
	skip_blanks(c);
	bool more = !at(c, '}');
	while (more) {
		struct json_member m = {};
		if (!read_member(c, &m))
			return EBADMSG;
		h(&m, arg);
		skip_blanks(c);
		more = at(c, ',');
		if (!more && !at(c, '}'))
			return EBADMSG;
		if (more) {
			c.p++;
			skip_blanks(c);
		}
	}
	c.p++;
	skip_blanks(c);
	return c.p == c.end ? 0 : EBADMSG;
}

bool json_member_named(const struct json_member *m, const char *key)
{
	const size_t n = strlen(key);
	return m->name.l == n + 2 && !memcmp(m->name.p + 1, key, n);
}

int json_items_begin(struct json_items_walk *w, const char *text, size_t len)
{
	if (!w || !text)
		return EINVAL;
	cursor c = {text, text + len};
	skip_blanks(c);
	if (!at(c, '['))
		return EBADMSG;
	c.p++;
	skip_blanks(c);
	w->p = c.p;
	w->end = c.end;
	w->first = true;
	return 0;
}

int json_items_next(struct json_items_walk *w, struct pl *item)
{
	cursor c = {w->p, w->end};
	skip_blanks(c);
	if (at(c, ']'))
		return ENOENT;
	if (!w->first) {
		if (!at(c, ','))
			return EBADMSG;
		c.p++;
		skip_blanks(c);
	}
	const char *start = c.p;
	if (!skip_value(c))
		return EBADMSG;
	set_span(item, start, c.p);
	w->p = c.p;
	w->first = false;
	return 0;
}
