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

	// A quoted boundary may itself hold a semicolon, so only the closing quote ends it; without
	// one, the rest of the text counts.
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
	pl_copy_text(&b, buf, size);
}

// Bounded by end, not by a terminator. An empty search text finds nothing, so an empty boundary
// leaves a multipart body as it is.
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

// Remote port 0 marks a media line that is refused or disabled, so a format alone is not enough.
bool sdp_media_has_media(const struct sdp_media *m)
{
	return m && sdp_media_rport(m) != 0 &&
	       sdp_media_rformat(m, nullptr) != nullptr;
}

// Narrows mb in place to the body of its SDP part by moving pos and end; no data is moved. Without
// such a part mb stays as it was and the result is still 0; with several, the last one wins.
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
	// Reading moved the position; it is put back so that mb is unchanged unless a part is found.
	mb->pos = start;
	if (err)
		return err;

	const char *end = text + strlen(text);
	const char *cur = find(text, end, bnd, blen);
	while (cur) {
		// The 2 skips the line break after the boundary, or the closing "--". That can lead past
		// the end of the text, hence the check before the next search.
		const char *part = cur + blen + 2;
		const char *next = part <= end ? find(part, end, bnd, blen)
					       : nullptr;
		if (!next || next - 2 < part)
			break;

		// Leaves out the "--" in front of the next boundary; the line break before it stays in the
		// body.
		const char *part_end = next - 2;
		const char *body = find(part, part_end, "\r\n\r\n", 4);
		// The type is looked for only ahead of the blank line, so the same words inside a body do
		// not count.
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

// On success hash points into attr and lives no longer than it. Without md or md_len only the hash
// name is wanted, and the digest is matched but not decoded.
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

	// Three characters for each byte, less the last colon: "AB:CD:EF" has 8, and (8 + 1) / 3 gives
	// 3 bytes. On entry *md_len is the room in md, on return the bytes written.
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

// With 0 returned, *out is NULL when no line had to go, and the caller goes on with mb; otherwise
// it is a new buffer that the caller owns. mb itself is not changed.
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
			// The first dropped line starts the copy with all that came before it. It has room for
			// the whole input, so the later writes need no more memory.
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

namespace {

/* Whether the line starts with head; it then moves past it. */
bool take_head(struct pl *line, const char *head)
{
	const size_t n = strlen(head);
	if (line->l < n || memcmp(line->p, head, n))
		return false;
	pl_advance(line, (ssize_t)n);
	return true;
}

/* The next blank-separated field of *rest, which moves past it. */
struct pl next_field(struct pl *rest)
{
	while (rest->l && rest->p[0] == ' ')
		pl_advance(rest, 1);
	// At the end of the text the field is empty, which callers must expect; it points into the
	// text and is not terminated.
	struct pl f = {rest->p, 0};
	while (f.l < rest->l && rest->p[f.l] != ' ')
		++f.l;
	pl_advance(rest, f.l);
	return f;
}

/* A port as libre needs it: decimal digits worth 0 to 65535. */
bool port_get(const struct pl *f, uint32_t *port)
{
	uint32_t v = 0;
	for (size_t i = 0; i < f->l; i++) {
		if (f->p[i] < '0' || f->p[i] > '9')
			return false;
		v = v * 10 + (uint32_t)(f->p[i] - '0');
		// Checked at each digit, so v is at most 65535 before the next multiplication and cannot
		// overflow, however long the field is.
		if (v > UINT16_MAX)
			return false;
	}
	*port = v;
	return f->l > 0;
}

/* "IN IP4 <address>" or "IN IP6 <address>": the address parses, and as
 * the type says. *addr is the address field. */
bool connection_ok(struct pl rest, struct pl *addr)
{
	const struct pl net = next_field(&rest);
	const struct pl type = next_field(&rest);
	*addr = next_field(&rest);
	int af;
	if (!pl_strcmp(&type, "IP4"))
		af = AF_INET;
	else if (!pl_strcmp(&type, "IP6"))
		af = AF_INET6;
	else
		return false;
	struct sa sa;
	// "IP4" with an IPv6 address parses but fails on the family.
	return !pl_strcmp(&net, "IN") && !sa_set(&sa, addr, 0) &&
	       sa_af(&sa) == af;
}

/* One media line and what follows it up to the next. */
struct media_block {
	bool open;
	uint32_t port;
	bool has_conn;
	bool rtcp_port;     /* "a=rtcp:<port>" */
	bool mux;           /* "a=rtcp-mux" */
	struct pl mline;
};

/* The faults that only the whole block shows. */
enum sdp_text_fault block_fault(const struct media_block *b, bool session_conn,
				bool rtcp_mux, struct pl *what)
{
	// Port 0 means the stream is not used, so it needs neither an address nor an RTCP port.
	if (!b->open || !b->port)
		return SDP_TEXT_OK;
	if (!b->has_conn && !session_conn) {
		*what = pl_null;
		return SDP_NO_ADDRESS;
	}
	// RTCP goes to the RTP port plus one by default, and 65535 has no such port. The line passes
	// if it names an RTCP port, or if it offers multiplexing and the caller allows that.
	if (b->port == UINT16_MAX && !b->rtcp_port && !(b->mux && rtcp_mux)) {
		*what = b->mline;
		return SDP_NO_RTCP_PORT;
	}
	return SDP_TEXT_OK;
}

/* The fault of one line of the text. */
/* No control character but HTAB. */
bool line_text_ok(const struct pl &line)
{
	for (size_t i = 0; i < line.l; i++) {
		// Unsigned, since bytes of UTF-8 text could otherwise be negative and pass for control
		// characters.
		const unsigned char c = (unsigned char)line.p[i];
		if ((c < 0x20 && c != '\t') || c == 0x7f)
			return false;
	}
	return true;
}

// Takes the line by value, so the caller's stays whole. *what may be set without a fault too; it
// means something only with one.
enum sdp_text_fault line_fault(struct pl line, struct media_block *b,
			       bool *session_conn, struct pl *what)
{
	if (take_head(&line, "m=")) {
		(void)next_field(&line);
		*what = next_field(&line);
		b->mline = *what;
		return port_get(what, &b->port) ? SDP_TEXT_OK : SDP_BAD_PORT;
	}
	if (take_head(&line, "c=")) {
		if (!connection_ok(line, what))
			return SDP_BAD_ADDRESS;
		// An address ahead of the first media line serves each block that has none of its own.
		if (b->open)
			b->has_conn = true;
		else
			*session_conn = true;
		return SDP_TEXT_OK;
	}
	if (!b->open)
		return SDP_TEXT_OK;
	if (!pl_strcmp(&line, "a=rtcp-mux")) {
		b->mux = true;
		return SDP_TEXT_OK;
	}
	if (!take_head(&line, "a=rtcp:"))
		return SDP_TEXT_OK;
	*what = next_field(&line);
	uint32_t port;
	if (!port_get(what, &port))
		return SDP_BAD_RTCP_PORT;
	b->rtcp_port = true;
	/* Its address, when it names one. */
	if (pl_isset(&line) && !connection_ok(line, what))
		return SDP_BAD_ADDRESS;
	return SDP_TEXT_OK;
}

} // namespace

// Stops at the first fault. Faults of a single line show at once; those of a block wait until the
// next "m=" or the end, as its "c=" and "a=rtcp" lines come after the media line.
enum sdp_text_fault sdp_text_check(const struct pl *text, bool rtcp_mux,
				   struct pl *what)
{
	if (!text || !what)
		return SDP_TEXT_OK;

	struct media_block b = {};
	bool session_conn = false;
	bool media = false;
	enum sdp_text_fault fault = SDP_TEXT_OK;
	struct pl rest = *text;
	while (!fault && pl_isset(&rest)) {
		const char *nl = pl_strchr(&rest, '\n');
		struct pl line = {rest.p, nl ? (size_t)(nl - rest.p) : rest.l};
		// Moves past the newline as well, so an empty line still shortens the rest and the loop
		// ends.
		pl_advance(&rest, nl ? line.l + 1 : line.l);
		if (line.l && line.p[line.l - 1] == '\r')
			--line.l;
		// Trailing blanks would make the exact comparison with "a=rtcp-mux" fail.
		while (line.l && line.p[line.l - 1] == ' ')
			--line.l;
		if (!line_text_ok(line)) {
			*what = line;
			return SDP_BAD_TEXT;
		}

		if (line.l >= 2 && !memcmp(line.p, "m=", 2)) {
			// Judges the block that ends here, before its record is cleared; ahead of the first
			// media line none is open and this finds nothing.
			fault = block_fault(&b, session_conn, rtcp_mux, what);
			b = media_block{};
			b.open = true;
			media = true;
		}
		if (!fault)
			fault = line_fault(line, &b, &session_conn, what);
	}
	// The last block has no media line after it to trigger its check.
	if (!fault)
		fault = block_fault(&b, session_conn, rtcp_mux, what);
	if (!fault && !media) {
		*what = pl_null;
		fault = SDP_NO_MEDIA;
	}
	return fault;
}
