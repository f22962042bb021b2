// The head of every SIP message the stack reads, unfolded before libre
// decodes it. libre 1.1.0 keeps a header line continued on a line that
// starts with a blank (RFC 3261 7.3.1) as it came: the value it gives
// holds the CR LF, and so does whatever copies it into a message sent (a
// Call-ID or a Via into an answer, a Record-Route into a route set). It
// keeps a CR that ends no line, a NUL, and any other control character
// inside a value the same way, and whatever copies the value writes it
// on (a Contact into a BYE's request line, a Record-Route into Route).
// Here each line break that a blank follows becomes blanks, in place
// (the same value for SIP, the same length for libre's texts), and a
// message whose head holds a control character other than HTAB and its
// line ends (CR LF, or LF alone) is refused (EBADMSG, as any message that
// does not decode): RFC 3261's grammar has none anywhere in a head but
// escaped in a quoted string, which no peer needs. The body is left as it
// came.
//
// The hook is libre's sip_msg_decode, wrapped at link time
// (ua/CMakeLists.txt): the stack decodes what each transport read with
// it, over a stream again as more of the message comes (unfolding twice
// changes nothing). Any thread: it touches only the buffer it is given.
#include "compat.h"
#include "log.h"

#include <cstring>

extern "C" {
int __real_sip_msg_decode(struct sip_msg **msgp, struct mbuf *mb);
int __wrap_sip_msg_decode(struct sip_msg **msgp, struct mbuf *mb);
}

namespace {

/* The length of the head at the start of [p, p + n), up to and with the
 * empty line that ends it; 0 while it has not all come. Line breaks before
 * the start line (a stream's keep-alives) count in it. Lines end in LF,
 * with or without a CR before it, as libre reads them. */
size_t head_len(const char *p, size_t n)
{
	size_t i = 0;
	while (i < n && (p[i] == '\r' || p[i] == '\n'))
		++i;
	size_t line = i;
	for (; i < n; i++) {
		if (p[i] != '\n')
			continue;
		const size_t text = i - line - (i > line && p[i - 1] == '\r');
		if (!text)
			return i + 1;
		line = i + 1;
	}
	return 0;
}

/* Whether the byte at i of the head [p, p + n) is a control character
 * that ends no line: any but HTAB, LF, and a CR that an LF follows. */
bool stray_control(const char *p, size_t n, size_t i)
{
	const unsigned char c = (unsigned char)p[i];
	if (c == '\r')
		return i + 1 >= n || p[i + 1] != '\n';
	return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

/* Unfolds the head [p, p + n) past its start line in place; false when it
 * holds a control character that ends no line. */
bool unfold(char *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (stray_control(p, n, i))
			return false;
	size_t i = 0;
	while (i < n && (p[i] == '\r' || p[i] == '\n'))
		++i;
	/* The start line is no header: what follows its break is. */
	const char *lf = (const char *)memchr(p + i, '\n', n - i);
	for (i = lf ? (size_t)(lf - p) + 1 : n; i + 1 < n; i++) {
		if (p[i] != '\n' || (p[i + 1] != ' ' && p[i + 1] != '\t'))
			continue;
		p[i] = ' ';
		if (p[i - 1] == '\r')
			p[i - 1] = ' ';
	}
	return true;
}

} // namespace

int __wrap_sip_msg_decode(struct sip_msg **msgp, struct mbuf *mb)
{
	if (mb && mb->buf) {
		char *p = (char *)mbuf_buf(mb);
		const size_t n = head_len(p, mbuf_get_left(mb));
		if (n && !unfold(p, n)) {
			_debug("sip: a message with a control character in "
			       "its head dropped\n");
			return EBADMSG;
		}
	}
	return __real_sip_msg_decode(msgp, mb);
}
