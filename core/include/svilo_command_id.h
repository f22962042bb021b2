/* The id of a command whose text is not JSON as a whole: read as far as
 * the text holds, so that a command cut short, one holding raw bytes that
 * are no UTF-8, or one with a stray comma is still answered under its own
 * id. The core reads it for a command it can't decode, and the driver for
 * a line too long to be handed over. */
#ifndef SVILO_COMMAND_ID_H
#define SVILO_COMMAND_ID_H

#include <stddef.h>
#include <stdint.h>

struct svilo_id_scan {
	const char *p;
	const char *end;
};

static inline int svilo_id_is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static inline void svilo_id_skip_space(struct svilo_id_scan *s)
{
	while (s->p < s->end && svilo_id_is_space(*s->p))
		++s->p;
}

/* Past the string that begins at s->p, whatever bytes it holds; 0 when it
 * does not end. */
static inline int svilo_id_skip_string(struct svilo_id_scan *s)
{
	++s->p;
	while (s->p < s->end) {
		const char c = *s->p++;
		if (c == '"')
			return 1;
		if (c == '\\') {
			if (s->p >= s->end)
				return 0;
			++s->p;
		}
	}
	return 0;
}

/* Past the value that begins at s->p: a string, an object or array whole
 * (brackets counted, strings in it passed over), or any other word up to
 * the separator that must follow it. 0 when it does not end. */
static inline int svilo_id_skip_value(struct svilo_id_scan *s)
{
	if (*s->p == '"')
		return svilo_id_skip_string(s);
	if (*s->p == '{' || *s->p == '[') {
		size_t depth = 0;
		while (s->p < s->end) {
			const char c = *s->p;
			if (c == '"') {
				if (!svilo_id_skip_string(s))
					return 0;
				continue;
			}
			++s->p;
			if (c == '{' || c == '[')
				++depth;
			else if ((c == '}' || c == ']') && --depth == 0)
				return 1;
		}
		return 0;
	}
	const char *start = s->p;
	while (s->p < s->end && *s->p != ',' && *s->p != '}' &&
	       !svilo_id_is_space(*s->p))
		++s->p;
	return s->p > start && s->p < s->end;
}

/* The plain whole number from 1 to 2^63 - 1 at s->p, followed by a
 * separator; 0 for anything else (a sign, a fraction, a number cut). */
static inline uint64_t svilo_id_number(struct svilo_id_scan *s)
{
	const uint64_t max = (uint64_t)INT64_MAX;
	uint64_t n = 0;
	if (*s->p < '1' || *s->p > '9')
		return 0;
	for (; s->p < s->end && *s->p >= '0' && *s->p <= '9'; ++s->p) {
		const unsigned digit = (unsigned)(*s->p - '0');
		if (n > (max - digit) / 10)
			return 0;
		n = n * 10 + digit;
	}
	if (s->p >= s->end ||
	    (*s->p != ',' && *s->p != '}' && !svilo_id_is_space(*s->p)))
		return 0;
	return n;
}

/* The member "id" of the outer object of the first len bytes of text,
 * when it comes before the text stops being JSON and is written as a
 * plain whole number (as every sender writes it); 0 otherwise. Raw bytes
 * inside strings are passed over. The first "id" counts. */
static inline uint64_t svilo_command_id(const char *text, size_t len)
{
	struct svilo_id_scan s = {text, text ? text + len : text};
	svilo_id_skip_space(&s);
	if (s.p >= s.end || *s.p != '{')
		return 0;
	++s.p;
	for (;;) {
		svilo_id_skip_space(&s);
		if (s.p >= s.end || *s.p != '"')
			return 0;
		const char *key = s.p + 1;
		if (!svilo_id_skip_string(&s))
			return 0;
		const int is_id = s.p - key == 3 && key[0] == 'i' &&
				  key[1] == 'd';
		svilo_id_skip_space(&s);
		if (s.p >= s.end || *s.p != ':')
			return 0;
		++s.p;
		svilo_id_skip_space(&s);
		if (s.p >= s.end)
			return 0;
		if (is_id)
			return svilo_id_number(&s);
		if (!svilo_id_skip_value(&s))
			return 0;
		svilo_id_skip_space(&s);
		if (s.p >= s.end || *s.p != ',')
			return 0;
		++s.p;
	}
}

#endif
