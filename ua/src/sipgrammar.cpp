// Shared pieces of RFC 3261's grammar; see sipgrammar.h.
#include "sipgrammar.h"

#include <cstring>

namespace {

bool hex_or_colon(char c)
{
	return sipg_hex_value(c) >= 0 || c == ':' || c == '.';
}

} // namespace

bool sipg_alnum(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
	       (c >= 'A' && c <= 'Z');
}

bool sipg_token_char(char c)
{
	return sipg_alnum(c) || (c && strchr("-.!%*_+`'~", c));
}

bool sipg_unreserved(char c)
{
	return sipg_alnum(c) || (c && strchr("-_.!~*'()", c));
}

bool sipg_text_char(unsigned char c)
{
	return (c >= 0x20 && c != 0x7f) || c == '\t';
}

int sipg_hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

size_t sipg_span(const struct pl *s, bool (*in)(char))
{
	size_t n = 0;
	while (n < s->l && in(s->p[n]))
		++n;
	return n;
}

void sipg_skip_blanks(struct pl *s)
{
	while (s->l && (s->p[0] == ' ' || s->p[0] == '\t'))
		pl_advance(s, 1);
}

size_t sipg_quoted_len(const struct pl *s)
{
	if (!s->l || s->p[0] != '"')
		return 0;
	for (size_t i = 1; i < s->l; i++) {
		const unsigned char c = (unsigned char)s->p[i];
		if (c == '"')
			return i + 1;
		if (c == '\\') {
			if (++i >= s->l ||
			    !sipg_text_char((unsigned char)s->p[i]))
				return 0;
			continue;
		}
		if (!sipg_text_char(c))
			return 0;
	}
	return 0;
}

size_t sipg_gen_value_len(const struct pl *s)
{
	if (s->l && s->p[0] == '"')
		return sipg_quoted_len(s);
	if (s->l && s->p[0] == '[') {
		const struct pl in = {s->p + 1, s->l - 1};
		const size_t n = sipg_span(&in, hex_or_colon);
		return n && n < in.l && in.p[n] == ']' ? n + 2 : 0;
	}
	return sipg_span(s, sipg_token_char);
}

bool sipg_next_param(struct pl *s, struct pl *name, struct pl *value)
{
	sipg_skip_blanks(s);
	name->p = s->p;
	name->l = sipg_span(s, sipg_token_char);
	if (!name->l)
		return false;
	pl_advance(s, (ssize_t)name->l);
	sipg_skip_blanks(s);
	*value = pl_null;
	if (!s->l || s->p[0] != '=')
		return true;
	pl_advance(s, 1);
	sipg_skip_blanks(s);
	value->p = s->p;
	value->l = sipg_gen_value_len(s);
	if (!value->l)
		return false;
	pl_advance(s, (ssize_t)value->l);
	return true;
}
