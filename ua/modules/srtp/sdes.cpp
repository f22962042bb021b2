// The SDP "crypto" attribute of SDES.
#include "sdes.h"

#include <cstring>

namespace {

// Writes and parses the value of a crypto attribute and decodes its key text. Parsing copies no
// text: the fields of sdes_crypto point into the caller's string, which must outlive them. The key
// stays encoded until sdes_key_decode checks its form and decodes it.
enum { TAG_DIGITS_MAX = 9 };

bool is_b64(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
	       (c >= '0' && c <= '9') || c == '+' || c == '/';
}

/* libre's decoder skips characters outside the alphabet and accepts any
 * length, which would turn a damaged key into a different key. */
bool b64_strict(const struct pl *pl)
{
	if (!pl->l || pl->l % 4)
		return false;

	// At most two '=' at the end count as padding; one anywhere else fails the alphabet check. The
	// length is at least 4 here, so the index cannot wrap.
	size_t pad = 0;
	while (pad < 2 && pl->p[pl->l - 1 - pad] == '=')
		++pad;
	for (size_t i = 0; i < pl->l - pad; i++)
		if (!is_b64(pl->p[i]))
			return false;
	return true;
}

size_t count_char(const struct pl *pl, char ch)
{
	size_t n = 0;
	for (size_t i = 0; i < pl->l; i++)
		n += pl->p[i] == ch;
	return n;
}

} // namespace

int sdes_encode_crypto(struct sdp_media *m, uint32_t tag, const char *suite,
		       const char *key_info, size_t key_info_len)
{
	return sdp_media_set_lattr(m, true, "crypto", "%u %s inline:%b", tag,
				   suite, key_info, key_info_len);
}

int sdes_decode_crypto(struct sdes_crypto *c, const char *val)
{
	if (!c || !val)
		return EINVAL;

	struct pl tag, key_prms;
	*c = sdes_crypto{};
	int err = re_regex(val, strlen(val), "[0-9]+ [^ ]+ [^ ]+[]*[^]*", &tag,
			   &c->suite, &key_prms, nullptr, &c->sess_prms);
	if (err)
		return err;

	/* The matcher finds the pattern anywhere in the value. */
	if (tag.p != val || tag.l > TAG_DIGITS_MAX)
		return EBADMSG;
	c->tag = pl_u32(&tag);

	// For "inline:KEY|2^20|1:4" this yields the method inline, the key KEY, the lifetime 2^20 and
	// the mki 1:4.
	err = re_regex(key_prms.p, key_prms.l,
		       "[^:]+:[^|]+[|]*[^|]*[|]*[^|]*", &c->key_method,
		       &c->key_info, nullptr, &c->lifetime, nullptr, &c->mki);
	if (err)
		return err;
	// The match alone would pass over text before the method or after a third '|'.
	if (c->key_method.p != key_prms.p ||
	    count_char(&key_prms, '|') > 2)
		return EBADMSG;

	// The match leaves the separating spaces at the front of the session parameters.
	while (c->sess_prms.l && c->sess_prms.p[0] == ' ') {
		++c->sess_prms.p;
		--c->sess_prms.l;
	}
	return 0;
}

int sdes_key_decode(const struct pl *info, uint8_t *key, size_t *len)
{
	if (!info || !key || !len)
		return EINVAL;
	if (!b64_strict(info))
		return EBADMSG;
	return base64_decode(info->p, info->l, key, len);
}
