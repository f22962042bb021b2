// The Replaces header's grammar (RFC 3891 6.1, with RFC 3261's callid,
// token, generic-param and SWS) and the headers part of a URI to be
// called (RFC 3261 19.1.1).
#include "replaces.h"

#include <cstring>

namespace {

bool alnum(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
	       (c >= 'A' && c <= 'Z');
}

bool token_char(char c)
{
	return alnum(c) || (c && strchr("-.!%*_+`'~", c));
}

/* A character of a Call-ID's word. */
bool word_char(char c)
{
	return token_char(c) || (c && strchr("()<>:\\\"/[]?{}", c));
}

/* A character that may stand in a text from a peer that the line puts
 * into a request: none of the C0 controls but HTAB, nor DEL. */
bool text_char(unsigned char c)
{
	return (c >= 0x20 && c != 0x7f) || c == '\t';
}

size_t span(const struct pl *s, bool (*in)(char))
{
	size_t n = 0;
	while (n < s->l && in(s->p[n]))
		++n;
	return n;
}

void skip_blanks(struct pl *s)
{
	while (s->l && (s->p[0] == ' ' || s->p[0] == '\t'))
		pl_advance(s, 1);
}

/* callid = word [ "@" word ]: its length at the start of s, 0 for none. */
size_t callid_len(const struct pl *s)
{
	size_t n = span(s, word_char);
	if (!n || n >= s->l || s->p[n] != '@')
		return n;
	const struct pl rest = {s->p + n + 1, s->l - n - 1};
	const size_t m = span(&rest, word_char);
	return m ? n + 1 + m : 0;
}

bool hex_char(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
	       (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

/* A quoted-string whose characters are printable or blanks, and whose
 * quoted-pairs escape a printable character or HTAB: its length at the
 * start of s, 0 for none. */
size_t quoted_len(const struct pl *s)
{
	if (!s->l || s->p[0] != '"')
		return 0;
	for (size_t i = 1; i < s->l; i++) {
		const unsigned char c = (unsigned char)s->p[i];
		if (c == '"')
			return i + 1;
		if (c == '\\') {
			if (++i >= s->l || !text_char((unsigned char)s->p[i]))
				return 0;
			continue;
		}
		if (!text_char(c))
			return 0;
	}
	return 0;
}

/* gen-value = token / host / quoted-string (a hostname or an IPv4
 * address is a token): its length at the start of s, 0 for none. */
size_t gen_value_len(const struct pl *s)
{
	if (s->l && s->p[0] == '"')
		return quoted_len(s);
	if (s->l && s->p[0] == '[') {
		const struct pl in = {s->p + 1, s->l - 1};
		const size_t n = span(&in, hex_char);
		return n && n < in.l && in.p[n] == ']' ? n + 2 : 0;
	}
	return span(s, token_char);
}

bool is_token(const struct pl *v)
{
	return v->l && span(v, token_char) == v->l;
}

/* One parameter after its ";": its name and its value (none when it has
 * no "="); false when it is not one. */
bool next_param(struct pl *s, struct pl *name, struct pl *value)
{
	skip_blanks(s);
	name->p = s->p;
	name->l = span(s, token_char);
	if (!name->l)
		return false;
	pl_advance(s, (ssize_t)name->l);
	skip_blanks(s);
	*value = pl_null;
	if (!s->l || s->p[0] != '=')
		return true;
	pl_advance(s, 1);
	skip_blanks(s);
	value->p = s->p;
	value->l = gen_value_len(s);
	if (!value->l)
		return false;
	pl_advance(s, (ssize_t)value->l);
	return true;
}

/* A tag parameter's value, taken once. */
bool take_tag(struct pl *tag, const struct pl *value)
{
	if (pl_isset(tag) || !value->p || !is_token(value))
		return false;
	*tag = *value;
	return true;
}

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/* A part of a URI's headers unescaped into dst (of size dsz; *len its
 * length): false for a character that is not printable ASCII or is a
 * blank, an escape that is not "%" and two hex digits, or an unescaped
 * control character. */
bool unescape(const struct pl *src, char *dst, size_t dsz, size_t *len)
{
	size_t n = 0;
	for (size_t i = 0; i < src->l; i++) {
		unsigned char c = (unsigned char)src->p[i];
		if (c <= ' ' || c >= 0x7f)
			return false;
		if (c == '%') {
			const int hi = i + 2 < src->l ? hex_value(src->p[i + 1])
						      : -1;
			const int lo = hi >= 0 ? hex_value(src->p[i + 2]) : -1;
			if (lo < 0)
				return false;
			c = (unsigned char)(hi << 4 | lo);
			i += 2;
			if (!text_char(c))
				return false;
		}
		if (n >= dsz)
			return false;
		dst[n++] = (char)c;
	}
	*len = n;
	return true;
}

} // namespace

int replaces_decode(struct replaces *rep, const struct pl *val)
{
	if (!rep || !val || !val->p)
		return EINVAL;
	memset(rep, 0, sizeof(*rep));
	struct pl s = *val;
	skip_blanks(&s);
	rep->callid.p = s.p;
	rep->callid.l = callid_len(&s);
	if (!rep->callid.l)
		return EBADMSG;
	pl_advance(&s, (ssize_t)rep->callid.l);

	for (;;) {
		skip_blanks(&s);
		if (!s.l)
			break;
		if (s.p[0] != ';')
			return EBADMSG;
		pl_advance(&s, 1);
		struct pl name, value;
		if (!next_param(&s, &name, &value))
			return EBADMSG;
		if (!pl_strcasecmp(&name, "to-tag")) {
			if (!take_tag(&rep->to_tag, &value))
				return EBADMSG;
		}
		else if (!pl_strcasecmp(&name, "from-tag")) {
			if (!take_tag(&rep->from_tag, &value))
				return EBADMSG;
		}
		else if (!pl_strcasecmp(&name, "early-only")) {
			if (value.p)
				return EBADMSG;
			rep->early_only = true;
		}
	}
	return pl_isset(&rep->to_tag) && pl_isset(&rep->from_tag) ? 0
								  : EBADMSG;
}

int replaces_print(struct re_printf *pf, const struct replaces *rep)
{
	if (!rep)
		return 0;
	return re_hprintf(pf, "%r;to-tag=%r;from-tag=%r%s", &rep->callid,
			  &rep->to_tag, &rep->from_tag,
			  rep->early_only ? ";early-only" : "");
}

int replaces_from_uri_headers(char **replaces, const struct pl *headers)
{
	if (!replaces || !headers)
		return EINVAL;
	*replaces = nullptr;
	struct pl h = *headers;
	if (h.l && h.p[0] == '?')
		pl_advance(&h, 1);
	if (!h.p || !h.l)
		return 0;
	if (h.l > REPLACES_HEADERS_MAX)
		return EBADMSG;

	char name[REPLACES_HEADERS_MAX], value[REPLACES_HEADERS_MAX];
	struct replaces rep;
	int err = 0;
	for (;;) {
		const char *amp = (const char *)memchr(h.p, '&', h.l);
		const size_t l = amp ? (size_t)(amp - h.p) : h.l;
		const char *eq = (const char *)memchr(h.p, '=', l);
		const struct pl hname = {h.p, eq ? (size_t)(eq - h.p) : 0};
		const struct pl hvalue = {eq ? eq + 1 : h.p,
					  eq ? l - hname.l - 1 : 0};
		size_t nl, vl;
		if (!hname.l || !unescape(&hname, name, sizeof(name), &nl) ||
		    !unescape(&hvalue, value, sizeof(value), &vl)) {
			err = EBADMSG;
			break;
		}
		const struct pl n = {name, nl};
		if (!pl_strcasecmp(&n, "Replaces")) {
			const struct pl v = {value, vl};
			if (*replaces || replaces_decode(&rep, &v)) {
				err = EBADMSG;
				break;
			}
			/* Written now: rep points into value. */
			err = re_sdprintf(replaces, "%H", replaces_print, &rep);
			if (err)
				break;
		}
		if (!amp)
			break;
		pl_advance(&h, (ssize_t)l + 1);
	}
	if (err)
		*replaces = (char *)mem_deref(*replaces);
	return err;
}
