// Masking of credentials: one pass over the text, unchanged runs printed
// as they are, each secret replaced by a marker.
#include "redact.h"

#include <cstring>
#include <strings.h>

namespace {

const char redacted[] = "<redacted>";

bool is_alnum(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
	       (c >= '0' && c <= '9');
}

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
	       c == '\f';
}

/* The word at t[i..n) equals w, ignoring case. */
bool word_at(const char *t, size_t n, size_t i, const char *w, size_t wlen)
{
	return n - i >= wlen && !strncasecmp(t + i, w, wlen);
}

/* "Authorization:" or "Proxy-Authorization:" starting a line, or starting
 * a word inside one (a log line quoting a header): the length of the
 * header name with its colon, else 0. */
size_t auth_header_at(const char *t, size_t n, size_t i)
{
	static const char *const names[] = {"authorization:",
					    "proxy-authorization:"};
	if (i && t[i - 1] != '\n' && (is_alnum(t[i - 1]) || t[i - 1] == '_' ||
				       t[i - 1] == '-'))
		return 0;
	for (const char *name : names) {
		const size_t len = strlen(name);
		if (word_at(t, n, i, name, len))
			return len;
	}
	return 0;
}

bool bearer_at(const char *t, size_t n, size_t i)
{
	if (i && (is_alnum(t[i - 1]) || t[i - 1] == '_'))
		return false;
	return word_at(t, n, i, "bearer ", 7);
}

struct span {
	size_t start;
	size_t end;
};

bool value_stop(char c, bool amp_in_value)
{
	return is_space(c) || c == ';' || c == ',' || c == '>' || c == '}' ||
	       (c == '&' && !amp_in_value);
}

size_t skip_blanks(const char *t, size_t n, size_t j)
{
	while (j < n && (t[j] == ' ' || t[j] == '\t'))
		++j;
	return j;
}

/* Text that was masked before keeps its marker as it is: the marker's
 * span when it stands at t[j]. */
bool masked_before(const char *t, size_t n, size_t j, struct span *val)
{
	if (!word_at(t, n, j, redacted, sizeof(redacted) - 1))
		return false;
	*val = {j, j + sizeof(redacted) - 1};
	return true;
}

/* A secret-looking key with its separator at t[i]: the span of its value
 * (quotes excluded). */
bool key_value_at(const char *t, size_t n, size_t i, struct span *val)
{
	static const char *const keys[] = {
		"password", "ha1", "device_secret", "secret", "auth_pass",
		"passwd", "token", "pn-prid", "signature",
	};
	if (i && is_alnum(t[i - 1]))
		return false;

	const char *key = nullptr;
	size_t j = 0;
	for (const char *k : keys) {
		const size_t len = strlen(k);
		if (!word_at(t, n, i, k, len))
			continue;
		j = i + len;
		if (j < n && (is_alnum(t[j]) || t[j] == '_'))
			continue;
		key = k;
		break;
	}
	if (!key)
		return false;

	if (j < n && t[j] == '"')
		++j;
	j = skip_blanks(t, n, j);
	if (j >= n || (t[j] != ':' && t[j] != '='))
		return false;
	j = skip_blanks(t, n, j + 1);

	if (masked_before(t, n, j, val))
		return true;

	if (j < n && t[j] == '"') {
		size_t k = ++j;
		while (k < n && t[k] != '"')
			k += (t[k] == '\\') ? 2 : 1;
		*val = {j, k < n ? k : n};
		return true;
	}

	const bool amp_in_value = !strcmp(key, "pn-prid");
	size_t k = j;
	while (k < n && !value_stop(t[k], amp_in_value))
		++k;
	*val = {j, k};
	return true;
}

bool is_base64(char c)
{
	return is_alnum(c) || c == '+' || c == '/' || c == '=';
}

/* Media keys in SDP, at t[i]: the key of an SDES key parameter
 * ("inline:" key and salt, before its "|lifetime|MKI" parameters) and the
 * data of a key-management line ("key-mgmt:" protocol, blanks, data).
 * The span of the key's Base64 text; none when it is empty. */
bool media_key_at(const char *t, size_t n, size_t i, struct span *val)
{
	static const struct {
		const char *prefix;
		bool protocol_first;
	} rules[] = {
		{"inline:", false},
		{"key-mgmt:", true},
	};
	if (i && is_alnum(t[i - 1]))
		return false;
	for (const auto &r : rules) {
		const size_t len = strlen(r.prefix);
		if (!word_at(t, n, i, r.prefix, len))
			continue;
		size_t j = i + len;
		if (r.protocol_first) {
			/* The protocol is a token followed by blanks; anything
			 * else is no key-management line (and a second pass
			 * over masked text must not find one). */
			while (j < n && (is_alnum(t[j]) || (t[j] &&
					 strchr("-.!%*_+`'~", t[j]))))
				++j;
			const size_t blanks = skip_blanks(t, n, j);
			if (j == i + len || blanks == j)
				return false;
			j = blanks;
		}
		if (masked_before(t, n, j, val))
			return true;
		size_t k = j;
		while (k < n && is_base64(t[k]))
			++k;
		*val = {j, k};
		return k > j;
	}
	return false;
}

int put(struct re_printf *pf, const char *p, size_t len)
{
	return len ? pf->vph(p, len, pf->arg) : 0;
}

/* One pass over t[0..n): unchanged text is printed in runs, each secret is
 * replaced by the marker. */
int redact_mem(struct re_printf *pf, const char *t, size_t n)
{
	size_t run = 0, i = 0;
	int err = 0;

	while (i < n && !err) {
		struct span val;
		const size_t hdr = auth_header_at(t, n, i);
		if (hdr) {
			err = put(pf, t + run, i + hdr - run);
			err |= re_hprintf(pf, " %s", redacted);
			i += hdr;
			while (i < n && t[i] != '\r' && t[i] != '\n')
				++i;
			run = i;
		}
		else if (bearer_at(t, n, i)) {
			i += 7;
			err = put(pf, t + run, i - run);
			err |= put(pf, redacted, sizeof(redacted) - 1);
			while (i < n && !is_space(t[i]) && t[i] != '"' &&
			       t[i] != ',')
				++i;
			run = i;
		}
		else if (key_value_at(t, n, i, &val) ||
			 media_key_at(t, n, i, &val)) {
			err = put(pf, t + run, val.start - run);
			err |= put(pf, redacted, sizeof(redacted) - 1);
			i = run = val.end;
		}
		else {
			++i;
		}
	}
	return err ? err : put(pf, t + run, n - run);
}

} // namespace

int redact_pl(struct re_printf *pf, const struct pl *text)
{
	return text ? redact_mem(pf, text->p, text->l) : 0;
}

int redact(struct re_printf *pf, const char *text)
{
	return text ? redact_mem(pf, text, strlen(text)) : 0;
}

int redact_dup(char **out, const char *text)
{
	if (!out || !text)
		return EINVAL;
	*out = nullptr;
	if (re_sdprintf(out, "%H", redact, text) < 0 || !*out) {
		*out = (char *)mem_deref(*out);
		return ENOMEM;
	}
	return 0;
}
