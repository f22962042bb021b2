// The address that the line is to call, read to its grammar; see sipuri.h.
#include "sipuri.h"
#include "sipgrammar.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>

namespace {

enum {
	/* The longest number of a "tel" URI. */
	TEL_NUMBER_MAX = 32,
	PORT_MAX = 65535,
	PORT_DIGITS_MAX = 5,
	IPV4_PARTS = 4,
	IPV4_PART_MAX = 255,
	IPV4_PART_DIGITS_MAX = 3,
};

bool digit(char c)
{
	return c >= '0' && c <= '9';
}

bool alpha(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool user_char(char c)
{
	return sipg_unreserved(c) || (c && strchr("&=+$,;?/", c));
}

bool password_char(char c)
{
	return sipg_unreserved(c) || (c && strchr("&=+$,", c));
}

bool param_char(char c)
{
	return sipg_unreserved(c) || (c && strchr("[]/:&+$", c));
}

bool header_char(char c)
{
	return sipg_unreserved(c) || (c && strchr("[]/?:+$", c));
}

bool dialled_char(char c)
{
	const unsigned char u = (unsigned char)c;
	return u > ' ' && u != 0x7f && !strchr("<>\"\\%@", c);
}

bool host_char(char c)
{
	return sipg_alnum(c) || c == '.' || c == '-';
}

bool tel_char(char c)
{
	return digit(c) || (c && strchr("+-.()*#", c));
}

bool scheme_char(char c)
{
	return sipg_alnum(c) || c == '+' || c == '-' || c == '.';
}

/* Reads, from the start of s (past it afterwards), the characters that
 * in() takes and escapes ("%" and two hex digits) that stand for no
 * control character but HTAB: how many bytes it read; false for an escape
 * that is not one. */
bool take_escaped(struct pl *s, bool (*in)(char), size_t *n)
{
	size_t i = 0;
	while (i < s->l) {
		if (s->p[i] != '%') {
			if (!in(s->p[i]))
				break;
			++i;
			continue;
		}
		const int hi = i + 2 < s->l ? sipg_hex_value(s->p[i + 1]) : -1;
		const int lo = hi >= 0 ? sipg_hex_value(s->p[i + 2]) : -1;
		if (lo < 0 || !sipg_text_char((unsigned char)(hi << 4 | lo)))
			return false;
		i += 3;
	}
	pl_advance(s, (ssize_t)i);
	*n = i;
	return true;
}

/* At least one such character or escape. */
bool take_some(struct pl *s, bool (*in)(char))
{
	size_t n;
	return take_escaped(s, in, &n) && n;
}

bool take_char(struct pl *s, char c)
{
	if (!s->l || s->p[0] != c)
		return false;
	pl_advance(s, 1);
	return true;
}

/* userinfo = user [ ":" password ], the "@" left out. */
bool userinfo_ok(struct pl info, enum sipuri_user user)
{
	if (user == SIPURI_USER_DIALLED)
		return take_some(&info, dialled_char) && !info.l;
	size_t n;
	if (!take_some(&info, user_char))
		return false;
	return !info.l || (take_char(&info, ':') &&
			   take_escaped(&info, password_char, &n) && !info.l);
}

/* IPv4address = 1*3DIGIT "." 1*3DIGIT "." 1*3DIGIT "." 1*3DIGIT, each
 * part at most 255. */
bool ipv4_ok(struct pl s)
{
	for (int part = 0; part < IPV4_PARTS; part++) {
		if (part && !take_char(&s, '.'))
			return false;
		const size_t n = sipg_span(&s, digit);
		if (!n || n > IPV4_PART_DIGITS_MAX)
			return false;
		unsigned v = 0;
		for (size_t i = 0; i < n; i++)
			v = v * 10 + (unsigned)(s.p[i] - '0');
		if (v > IPV4_PART_MAX)
			return false;
		pl_advance(&s, (ssize_t)n);
	}
	return !s.l;
}

/* hostname = *( domainlabel "." ) toplabel [ "." ]: labels of letters,
 * digits and inner hyphens, the last starting with a letter. */
bool hostname_ok(struct pl s)
{
	if (s.l && s.p[s.l - 1] == '.')
		--s.l;
	bool top = false;
	while (s.l) {
		const char *dot = (const char *)memchr(s.p, '.', s.l);
		const size_t n = dot ? (size_t)(dot - s.p) : s.l;
		if (!n || s.p[0] == '-' || s.p[n - 1] == '-')
			return false;
		top = alpha(s.p[0]);
		pl_advance(&s, (ssize_t)(dot ? n + 1 : n));
		if (dot && !s.l)
			return false;
	}
	return top;
}

bool ipv6_ok(const struct pl *s)
{
	char text[INET6_ADDRSTRLEN];
	struct in6_addr a;
	if (!s->l || s->l >= sizeof(text))
		return false;
	memcpy(text, s->p, s->l);
	text[s->l] = '\0';
	return inet_pton(AF_INET6, text, &a) == 1;
}

/* host = hostname / IPv4address / IPv6reference, read from the start of
 * s (past it afterwards). */
bool take_host(struct pl *s)
{
	if (take_char(s, '[')) {
		const char *end = (const char *)memchr(s->p, ']', s->l);
		const struct pl in = {s->p, end ? (size_t)(end - s->p) : 0};
		if (!end || !ipv6_ok(&in))
			return false;
		pl_advance(s, (ssize_t)in.l + 1);
		return true;
	}
	const struct pl host = {s->p, sipg_span(s, host_char)};
	if (!host.l || !(ipv4_ok(host) || hostname_ok(host)))
		return false;
	pl_advance(s, (ssize_t)host.l);
	return true;
}

/* [ ":" port ], port = 1*DIGIT, at most 65535. */
bool take_port(struct pl *s)
{
	if (!take_char(s, ':'))
		return true;
	const size_t n = sipg_span(s, digit);
	if (!n || n > PORT_DIGITS_MAX)
		return false;
	unsigned v = 0;
	for (size_t i = 0; i < n; i++)
		v = v * 10 + (unsigned)(s->p[i] - '0');
	pl_advance(s, (ssize_t)n);
	return v <= PORT_MAX;
}

/* *( ";" pname [ "=" pvalue ] ) */
bool take_uri_params(struct pl *s)
{
	while (take_char(s, ';')) {
		if (!take_some(s, param_char) ||
		    (take_char(s, '=') && !take_some(s, param_char)))
			return false;
	}
	return true;
}

/* [ "?" hname "=" hvalue *( "&" hname "=" hvalue ) ]; *headers the text
 * after the "?". */
bool take_uri_headers(struct pl *s, struct pl *headers)
{
	*headers = pl_null;
	if (!take_char(s, '?'))
		return true;
	*headers = *s;
	do {
		size_t n;
		if (!take_some(s, header_char) || !take_char(s, '=') ||
		    !take_escaped(s, header_char, &n))
			return false;
	} while (take_char(s, '&'));
	return true;
}

bool take_scheme(struct pl *s, const char *scheme)
{
	const size_t n = strlen(scheme);
	if (s->l <= n || strncasecmp(s->p, scheme, n) || s->p[n] != ':')
		return false;
	pl_advance(s, (ssize_t)n + 1);
	return true;
}

bool sip_uri_ok(struct pl s, enum sipuri_user user, struct pl *headers)
{
	if (!take_scheme(&s, "sip") && !take_scheme(&s, "sips"))
		return false;
	const char *at = (const char *)memchr(s.p, '@', s.l);
	if (at) {
		const struct pl info = {s.p, (size_t)(at - s.p)};
		if (!userinfo_ok(info, user))
			return false;
		pl_advance(&s, (ssize_t)info.l + 1);
	}
	return take_host(&s) && take_port(&s) && take_uri_params(&s) &&
	       take_uri_headers(&s, headers) && !s.l;
}

/* "tel:" and a number of digits with the signs of a dialled number, at
 * most TEL_NUMBER_MAX of them, then parameters. */
bool tel_uri_ok(struct pl s)
{
	if (!take_scheme(&s, "tel"))
		return false;
	const size_t n = sipg_span(&s, tel_char);
	bool digits = false;
	for (size_t i = 0; i < n; i++)
		digits = digits || digit(s.p[i]);
	if (!digits || n > TEL_NUMBER_MAX)
		return false;
	pl_advance(&s, (ssize_t)n);
	return take_uri_params(&s) && !s.l;
}

/* The URI of an address: *addr's parts from it. */
int uri_parts(struct sipuri_addr *addr, const struct pl *uri,
	      enum sipuri_user user)
{
	addr->uri = *uri;
	addr->bare = *uri;
	const size_t n = sipg_span(uri, scheme_char);
	if (!n || !alpha(uri->p[0]) || n >= uri->l || uri->p[n] != ':')
		return EBADMSG;
	if (sip_uri_ok(*uri, user, &addr->headers)) {
		if (addr->headers.p)
			addr->bare.l = (size_t)(addr->headers.p - 1 - uri->p);
		return 0;
	}
	addr->tel = tel_uri_ok(*uri);
	if (addr->tel)
		return 0;
	const struct pl scheme = {uri->p, n};
	if (!pl_strcasecmp(&scheme, "sip") || !pl_strcasecmp(&scheme, "sips") ||
	    !pl_strcasecmp(&scheme, "tel"))
		return EBADMSG;
	for (size_t i = 0; i < uri->l; i++) {
		const unsigned char c = (unsigned char)uri->p[i];
		if (c <= ' ' || c >= 0x7f || strchr("<>\"\\", c))
			return EBADMSG;
	}
	return EPROTONOSUPPORT;
}

/* display-name = *( token LWS ) before the "<" at lt: false when it is
 * not one; *dname the names, blanks around them left out. */
bool token_names(struct pl s, struct pl *dname)
{
	sipg_skip_blanks(&s);
	dname->p = s.p;
	while (s.l) {
		const size_t n = sipg_span(&s, sipg_token_char);
		if (!n)
			return false;
		pl_advance(&s, (ssize_t)n);
		dname->l = (size_t)(s.p - dname->p);
		if (s.l && s.p[0] != ' ' && s.p[0] != '\t')
			return false;
		sipg_skip_blanks(&s);
	}
	return true;
}

/* name-addr's display name and "<" URI ">", or an addr-spec (which holds
 * no ",", "?" or ";" of its own), read from the start of s. */
bool take_address(struct pl *s, struct sipuri_addr *addr, struct pl *uri)
{
	sipg_skip_blanks(s);
	const char *lt = (const char *)memchr(s->p, '<', s->l);
	if (s->l && s->p[0] == '"') {
		const size_t q = sipg_quoted_len(s);
		if (!q)
			return false;
		addr->dname.p = s->p + 1;
		addr->dname.l = q - 2;
		pl_advance(s, (ssize_t)q);
		sipg_skip_blanks(s);
	}
	else if (lt) {
		if (!token_names({s->p, (size_t)(lt - s->p)}, &addr->dname))
			return false;
		pl_advance(s, lt - s->p);
	}
	if (take_char(s, '<')) {
		const char *gt = (const char *)memchr(s->p, '>', s->l);
		if (!gt)
			return false;
		*uri = {s->p, (size_t)(gt - s->p)};
		pl_advance(s, (ssize_t)uri->l + 1);
		return true;
	}
	if (addr->dname.p)
		return false;
	size_t n = 0;
	while (n < s->l && !strchr(" \t;", s->p[n]))
		++n;
	*uri = {s->p, n};
	pl_advance(s, (ssize_t)n);
	return !pl_strchr(uri, ',') && !pl_strchr(uri, '?');
}

} // namespace

bool sipuri_sip_ok(const struct pl *uri, enum sipuri_user user)
{
	struct pl headers;
	return uri && uri->p && sip_uri_ok(*uri, user, &headers);
}

int sipuri_addr_decode(struct sipuri_addr *addr, const struct pl *value,
		       enum sipuri_user user)
{
	if (!addr || !value || !value->p)
		return EINVAL;
	memset(addr, 0, sizeof(*addr));
	struct pl s = *value;
	struct pl uri;
	if (!take_address(&s, addr, &uri))
		return EBADMSG;
	for (;;) {
		sipg_skip_blanks(&s);
		if (!s.l)
			break;
		struct pl name, val;
		if (!take_char(&s, ';') || !sipg_next_param(&s, &name, &val))
			return EBADMSG;
	}
	return uri_parts(addr, &uri, user);
}
