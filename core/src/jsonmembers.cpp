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

/* Past the string at c.p, or the object or array at c.p counting
 * brackets of either kind (a mismatch is the strict check's to find),
 * from *depth brackets open; false when the text ends first. With a
 * budget, it stops at a bracket once it went that far: true with *depth
 * still open, to be taken on from c.p. */
bool skip_span(cursor &c, size_t *depth, size_t budget)
{
	const char *until = (size_t)(c.end - c.p) > budget ? c.p + budget
							  : c.end;
	if (!*depth && at(c, '"'))
		return skip_string(c);
	while (c.p < c.end) {
		const char ch = *c.p;
		if (ch == '"') {
			if (!skip_string(c))
				return false;
			continue;
		}
		c.p++;
		if (ch == '{' || ch == '[')
			(*depth)++;
		else if ((ch == '}' || ch == ']') && --*depth == 0)
			return true;
		if (c.p >= until && c.p < c.end)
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
	size_t depth = 0;
	if (at(c, '"') || at(c, '{') || at(c, '['))
		return skip_span(c, &depth, SIZE_MAX);
	return skip_scalar(c);
}

void set_span(struct pl *pl, const char *start, const char *end)
{
	pl->p = start;
	pl->l = (size_t)(end - start);
}

/* A member's name and colon at c.p, its value's start after them. */
bool read_name(cursor &c, struct pl *name)
{
	const char *start = c.p;
	if (!at(c, '"') || !skip_string(c))
		return false;
	set_span(name, start, c.p);
	skip_blanks(c);
	if (!at(c, ':'))
		return false;
	c.p++;
	skip_blanks(c);
	return true;
}

} // namespace

int json_members_begin(struct json_members_walk *w, const char *text,
		       size_t len)
{
	if (!w || !text)
		return EINVAL;
	cursor c = {text, text + len};
	skip_blanks(c);
	if (!at(c, '{'))
		return EBADMSG;
	c.p++;
	skip_blanks(c);
	*w = {};
	w->p = c.p;
	w->end = c.end;
	w->last = at(c, '}');
	return 0;
}

int json_members_next(struct json_members_walk *w, struct json_member *m,
		      size_t budget)
{
	cursor c = {w->p, w->end};
	if (w->last) {
		/* The closing brace, and nothing but blanks after it. */
		c.p++;
		skip_blanks(c);
		return c.p == c.end ? ENOENT : EBADMSG;
	}
	if (!w->value) {
		if (!read_name(c, &w->name))
			return EBADMSG;
		w->value = c.p;
		w->depth = 0;
	}
	if (at(c, '"') || at(c, '{') || at(c, '[') || w->depth) {
		if (!skip_span(c, &w->depth, budget))
			return EBADMSG;
		if (w->depth) {
			w->p = c.p;
			return EAGAIN;
		}
	}
	else if (!skip_scalar(c))
		return EBADMSG;
	m->name = w->name;
	set_span(&m->value, w->value, c.p);
	w->value = nullptr;
	skip_blanks(c);
	const bool more = at(c, ',');
	if (!more && !at(c, '}'))
		return EBADMSG;
	if (more) {
		c.p++;
		skip_blanks(c);
	}
	w->p = c.p;
	w->last = !more;
	return 0;
}

int json_members(const char *text, size_t len, json_member_h *h, void *arg)
{
	if (!h)
		return EINVAL;
	struct json_members_walk w;
	int err = json_members_begin(&w, text, len);
	struct json_member m = {};
	while (!err && !(err = json_members_next(&w, &m, SIZE_MAX)))
		h(&m, arg);
	return err == ENOENT ? 0 : err;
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
