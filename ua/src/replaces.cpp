// The Replaces header's grammar (RFC 3891 6.1, with RFC 3261's callid,
// token, generic-param and SWS) and the headers part of a URI to be
// called (RFC 3261 19.1.1).
#include "replaces.h"
#include "sipgrammar.h"

#include <cstring>

namespace {

/* A character of a Call-ID's word. */
bool word_char(char c)
{
	return sipg_token_char(c) || (c && strchr("()<>:\\\"/[]?{}", c));
}

/* callid = word [ "@" word ]: its length at the start of s, 0 for none. */
size_t callid_len(const struct pl *s)
{
	size_t n = sipg_span(s, word_char);
	if (!n || n >= s->l || s->p[n] != '@')
		return n;
	const struct pl rest = {s->p + n + 1, s->l - n - 1};
	const size_t m = sipg_span(&rest, word_char);
	return m ? n + 1 + m : 0;
}

bool is_token(const struct pl *v)
{
	return v->l && sipg_span(v, sipg_token_char) == v->l;
}

/* A tag parameter's value, taken once. */
bool take_tag(struct pl *tag, const struct pl *value)
{
	if (pl_isset(tag) || !value->p || !is_token(value))
		return false;
	*tag = *value;
	return true;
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
			const int hi = i + 2 < src->l
				? sipg_hex_value(src->p[i + 1]) : -1;
			const int lo = hi >= 0 ? sipg_hex_value(src->p[i + 2])
					       : -1;
			if (lo < 0)
				return false;
			c = (unsigned char)(hi << 4 | lo);
			i += 2;
			if (!sipg_text_char(c))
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
	sipg_skip_blanks(&s);
	rep->callid.p = s.p;
	rep->callid.l = callid_len(&s);
	if (!rep->callid.l)
		return EBADMSG;
	pl_advance(&s, (ssize_t)rep->callid.l);

	for (;;) {
		sipg_skip_blanks(&s);
		if (!s.l)
			break;
		if (s.p[0] != ';')
			return EBADMSG;
		pl_advance(&s, 1);
		struct pl name, value;
		if (!sipg_next_param(&s, &name, &value))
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
