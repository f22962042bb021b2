// The conference-info scan: exact tags and attributes, every search bounded
// by the part of the body that holds it.
#include "calls/confdoc.h"

#include <cstring>

enum {
	BODY_MIN = 16,
	VERSION_DIGITS_MAX = 19,
};

namespace {

void pl_span(struct pl *out, const char *p, const char *end)
{
	out->p = p;
	out->l = (size_t)(end - p);
}

/* The first occurrence of needle in [p, end), or none. */
const char *find(const char *p, const char *end, const char *needle)
{
	const size_t n = strlen(needle);
	if (!p || p >= end || (size_t)(end - p) < n)
		return nullptr;
	return (const char *)memmem(p, (size_t)(end - p), needle, n);
}

/* The value of name="..." (or '...') inside the tag [p, end): 1 found, 0
 * absent, -1 written without quotes or without its closing quote. */
int attr(const char *p, const char *end, const char *name, struct pl *out)
{
	const size_t n = strlen(name);
	for (const char *a = find(p, end, name); a; a = find(a + 1, end, name)) {
		/* A whole attribute name: after a blank, followed by '='. */
		const char *q = a + n;
		if (a == p || !memchr(" \t\r\n", a[-1], 4) || q >= end ||
		    *q != '=')
			continue;
		if (q + 1 >= end || (q[1] != '"' && q[1] != '\''))
			return -1;
		const char quote[2] = {q[1], '\0'};
		const char *v = q + 2;
		const char *ve = find(v, end, quote);
		if (!ve)
			return -1;
		pl_span(out, v, ve);
		return 1;
	}
	return 0;
}

/* The text of the first <tag>...</tag> inside [p, end); empty when none. */
void element_text(const char *p, const char *end, const char *tag,
		  struct pl *out)
{
	char open[32], close[33];
	(void)re_snprintf(open, sizeof(open), "<%s>", tag);
	(void)re_snprintf(close, sizeof(close), "</%s>", tag);
	*out = pl_null;
	const char *s = find(p, end, open);
	if (!s)
		return;
	s += strlen(open);
	const char *e = find(s, end, close);
	if (e)
		pl_span(out, s, e);
}

bool version_of(const char *p, const char *end, uint64_t *out)
{
	struct pl v;
	*out = 0;
	const int found = attr(p, end, "version", &v);
	if (found <= 0)
		return found == 0;
	if (!v.l || v.l > VERSION_DIGITS_MAX)
		return false;
	for (size_t i = 0; i < v.l; i++) {
		if (v.p[i] < '0' || v.p[i] > '9')
			return false;
		*out = *out * 10 + (uint64_t)(v.p[i] - '0');
	}
	return true;
}

} // namespace

int confdoc_parse(struct confdoc *doc, const struct pl *body)
{
	if (!doc || !body || !body->p || body->l < BODY_MIN)
		return EBADMSG;
	const char *p = body->p, *end = body->p + body->l;
	memset(doc, 0, sizeof(*doc));

	const char *root = find(p, end, "<conference-info");
	const char *root_end = root ? find(root, end, ">") : nullptr;
	const char *close = root_end ? find(root_end, end,
					    "</conference-info>") : nullptr;
	if (!close || !version_of(root, root_end, &doc->version))
		return EBADMSG;

	const char *u = find(root_end, close, "<user ");
	while (u) {
		const char *tag_end = find(u, close, ">");
		const char *u_end = tag_end ? find(tag_end, close, "</user>")
					    : nullptr;
		if (!u_end)
			return EBADMSG;
		struct pl entity = pl_null;
		const int found = attr(u, tag_end, "entity", &entity);
		if (found < 0)
			return EBADMSG;
		if (doc->userc < CONFDOC_USERS_MAX && found && entity.l) {
			struct confdoc_user *cu = &doc->users[doc->userc++];
			cu->entity = entity;
			element_text(tag_end, u_end, "display-text",
				     &cu->display);
			element_text(tag_end, u_end, "status", &cu->status);
		}
		u = find(u_end, close, "<user ");
	}
	return 0;
}
