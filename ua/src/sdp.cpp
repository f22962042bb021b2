// SDP helpers.
#include "sdp.h"

#include <cstring>

namespace {

enum { BOUNDARY_MAX = 63 };

/* The boundary itself: without the parameters that follow it and without
 * the quotes a boundary may carry (RFC 2046), at most 63 characters. */
void boundary_get(char *buf, size_t size, const struct pl *match)
{
	struct pl b = *match;

	if (b.l && b.p[0] == '"') {
		++b.p;
		--b.l;
		const char *q = (const char *)memchr(b.p, '"', b.l);
		if (q)
			b.l = (size_t)(q - b.p);
	}
	else {
		const char *semi = (const char *)memchr(b.p, ';', b.l);
		if (semi)
			b.l = (size_t)(semi - b.p);
	}
	if (b.l > BOUNDARY_MAX)
		b.l = BOUNDARY_MAX;
	(void)pl_strcpy(&b, buf, size);
}

const char *find(const char *from, const char *end, const char *what,
		 size_t len)
{
	if (!len)
		return nullptr;
	for (const char *p = from; p + len <= end; p++)
		if (*p == *what && !memcmp(p, what, len))
			return p;
	return nullptr;
}

} // namespace

bool sdp_media_has_media(const struct sdp_media *m)
{
	return m && sdp_media_rport(m) != 0 &&
	       sdp_media_rformat(m, nullptr) != nullptr;
}

int sdp_decode_multipart(const struct pl *ctype_prm, struct mbuf *mb)
{
	if (!ctype_prm || !mb)
		return EINVAL;

	struct pl match;
	int err = re_regex(ctype_prm->p, ctype_prm->l, "boundary=[~]+", &match);
	if (err)
		return err;

	char bnd[BOUNDARY_MAX + 1];
	boundary_get(bnd, sizeof(bnd), &match);
	const size_t blen = strlen(bnd);

	char *text = nullptr;
	const size_t start = mb->pos;
	err = mbuf_strdup(mb, &text, mbuf_get_left(mb));
	mb->pos = start;
	if (err)
		return err;

	const char *end = text + strlen(text);
	const char *cur = find(text, end, bnd, blen);
	while (cur) {
		const char *part = cur + blen + 2;
		const char *next = part <= end ? find(part, end, bnd, blen)
					       : nullptr;
		if (!next || next - 2 < part)
			break;

		const char *part_end = next - 2;
		const char *body = find(part, part_end, "\r\n\r\n", 4);
		if (body && find(part, body, "application/sdp", 15)) {
			body += 4;
			mb->pos = start + (size_t)(body - text);
			mb->end = mb->pos + (size_t)(part_end - body);
		}
		cur = next;
	}

	mem_deref(text);
	return 0;
}

int sdp_fingerprint_decode(const char *attr, struct pl *hash, uint8_t *md,
			   size_t *md_len)
{
	if (!attr || !hash)
		return EINVAL;

	struct pl fp;
	int err = re_regex(attr, strlen(attr), "[^ ]+ [0-9A-F:]+", hash, &fp);
	if (err)
		return err;

	if (!md || !md_len)
		return 0;

	const size_t n = (fp.l + 1) / 3;
	if (*md_len < n)
		return EOVERFLOW;

	for (size_t i = 0; i < n; i++)
		md[i] = (uint8_t)(ch_hex(fp.p[i * 3]) << 4 |
				  ch_hex(fp.p[i * 3 + 1]));
	*md_len = n;
	return 0;
}

namespace {

/* "a=rtpmap:<pt> <name>" without the "/<rate>" that must follow. */
bool rtpmap_without_rate(const char *line, size_t n)
{
	static const char head[] = "a=rtpmap:";
	const size_t h = sizeof(head) - 1;
	return n >= h && !memcmp(line, head, h) && !memchr(line, '/', n);
}

} // namespace

int sdp_drop_bad_rtpmaps(struct mbuf **out, const struct mbuf *mb)
{
	if (!out || !mb)
		return EINVAL;
	*out = nullptr;
	const char *p = (const char *)mbuf_buf(mb);
	const char *end = p + mbuf_get_left(mb);

	struct mbuf *copy = nullptr;
	for (const char *line = p; line < end;) {
		const char *nl = (const char *)memchr(line, '\n', end - line);
		const char *next = nl ? nl + 1 : end;
		if (rtpmap_without_rate(line, (size_t)(next - line))) {
			if (!copy) {
				copy = mbuf_alloc(mbuf_get_left(mb));
				if (!copy)
					return ENOMEM;
				(void)mbuf_write_mem(copy, (const uint8_t *)p,
						     (size_t)(line - p));
			}
		}
		else if (copy) {
			(void)mbuf_write_mem(copy, (const uint8_t *)line,
					     (size_t)(next - line));
		}
		line = next;
	}
	if (copy)
		copy->pos = 0;
	*out = copy;
	return 0;
}
