// The one JSON writer of the system (events and state files): text is
// always valid UTF-8 and numbers are always finite. See compat.h.
#include "compat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char REPLACEMENT[] = "\xef\xbf\xbd"; /* U+FFFD */

/* Length of the well-formed UTF-8 sequence at s (at most n bytes): no
 * overlong form, no surrogate, nothing above U+10FFFF; 0 when there is
 * none. */
size_t utf8_seq_len(const unsigned char *s, size_t n)
{
	const unsigned char c = s[0];
	size_t len;
	unsigned cp;

	if (c < 0x80)
		return 1;
	if ((c & 0xe0) == 0xc0) { len = 2; cp = c & 0x1f; }
	else if ((c & 0xf0) == 0xe0) { len = 3; cp = c & 0x0f; }
	else if ((c & 0xf8) == 0xf0) { len = 4; cp = c & 0x07; }
	else return 0;

	if (n < len)
		return 0;
	for (size_t i = 1; i < len; i++) {
		if ((s[i] & 0xc0) != 0x80)
			return 0;
		cp = (cp << 6) | (s[i] & 0x3f);
	}
	static const unsigned min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
	if (cp < min_cp[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
		return 0;
	return len;
}

/* A quoted JSON string of str: quotes, backslashes and control characters
 * escaped, every byte that starts no well-formed UTF-8 sequence replaced
 * by U+FFFD. */
int print_string(struct re_printf *pf, const char *str)
{
	const unsigned char *s = (const unsigned char *)(str ? str : "");
	size_t n = strlen((const char *)s);
	int err = re_hprintf(pf, "\"");

	while (n && !err) {
		/* The longest run that needs no change goes out at once. */
		size_t run = 0;
		while (run < n && s[run] >= 0x20 && s[run] != '"' &&
		       s[run] != '\\') {
			const size_t len = utf8_seq_len(s + run, n - run);
			if (!len)
				break;
			run += len;
		}
		if (run) {
			err = pf->vph((const char *)s, run, pf->arg);
			s += run;
			n -= run;
			continue;
		}

		const unsigned char c = *s;
		switch (c) {
		case '"':  err = re_hprintf(pf, "\\\""); break;
		case '\\': err = re_hprintf(pf, "\\\\"); break;
		case '\b': err = re_hprintf(pf, "\\b"); break;
		case '\f': err = re_hprintf(pf, "\\f"); break;
		case '\n': err = re_hprintf(pf, "\\n"); break;
		case '\r': err = re_hprintf(pf, "\\r"); break;
		case '\t': err = re_hprintf(pf, "\\t"); break;
		default:
			if (c < 0x20)
				err = re_hprintf(pf, "\\u%04x", (unsigned)c);
			else
				err = re_hprintf(pf, "%s", REPLACEMENT);
			break;
		}
		++s;
		--n;
	}
	return err ? err : re_hprintf(pf, "\"");
}

/* The shortest text that reads back as the same double, always with a
 * fraction or an exponent so that it reads back as a double. */
int print_double(struct re_printf *pf, double v)
{
	if (!std::isfinite(v))
		return EINVAL;
	char buf[40];
	for (int prec = 15; prec <= 17; prec++) {
		(void)snprintf(buf, sizeof(buf), "%.*g", prec, v);
		if (strtod(buf, nullptr) == v)
			break;
	}
	const bool whole = !strpbrk(buf, ".eE");
	return re_hprintf(pf, "%s%s", buf, whole ? ".0" : "");
}

int print_value(struct re_printf *pf, const struct odict_entry *e);

int print_container(struct re_printf *pf, const struct odict *o, bool object)
{
	int err = re_hprintf(pf, object ? "{" : "[");
	for (struct le *le = o ? o->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (le != o->lst.head)
			err = re_hprintf(pf, ",");
		if (!err && object) {
			err = print_string(pf, e->key);
			if (!err)
				err = re_hprintf(pf, ":");
		}
		if (!err)
			err = print_value(pf, e);
	}
	return err ? err : re_hprintf(pf, object ? "}" : "]");
}

int print_value(struct re_printf *pf, const struct odict_entry *e)
{
	switch (e->type) {
	case ODICT_OBJECT: return print_container(pf, e->u.odict, true);
	case ODICT_ARRAY:  return print_container(pf, e->u.odict, false);
	case ODICT_STRING: return print_string(pf, e->u.str);
	case ODICT_INT:    return re_hprintf(pf, "%lld",
					     (long long)e->u.integer);
	case ODICT_DOUBLE: return print_double(pf, e->u.dbl);
	case ODICT_BOOL:   return re_hprintf(pf, e->u.boolean ? "true"
								: "false");
	case ODICT_NULL:   return re_hprintf(pf, "null");
	default:           return EINVAL;
	}
}

} // namespace

int json_encode_str(struct re_printf *pf, void *str)
{
	return print_string(pf, (const char *)str);
}

int json_encode_strict(struct re_printf *pf, const struct odict *o)
{
	if (!pf || !o)
		return EINVAL;
	return print_container(pf, o, true);
}

int json_encode_strict_array(struct re_printf *pf, const struct odict *o)
{
	if (!pf || !o)
		return EINVAL;
	return print_container(pf, o, false);
}

int json_print_strict(char **out, const struct odict *o)
{
	if (!out || !o)
		return EINVAL;
	*out = nullptr;
	const int err = re_sdprintf(out, "%H", json_encode_strict, o);
	if (err)
		*out = (char *)mem_deref(*out);
	return err;
}
