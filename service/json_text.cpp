// JSON and token helpers of the local service.
#include "json_text.h"

#include "https_server.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <re.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace svc {

// Turns text into JSON strings, reads members back out of JSON bodies with libre, and makes the
// base64url tokens used for sign-in. Each reader decodes the body afresh and keeps no state, so
// reading several members costs several decodes. Bodies that don't decode, absent members and
// members of another type come out as "", 0 or an empty list, so callers can't tell these cases
// apart.
std::string jstr(const std::string &text)
{
	std::string out = "\"";
	for (const char c : text) {
		switch (c) {
		case '"':  out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		default:
			if ((unsigned char)c < 0x20) {
				char buf[8];
				snprintf(buf, sizeof(buf), "\\u%04x", c);
				out += buf;
			}
			else
				out += c;
		}
	}
	return out + "\"";
}

namespace {

// libre objects are reference counted, so they are released with mem_deref, not delete.
struct OdictFree {
	void operator()(struct odict *o) const { mem_deref(o); }
};
using Decoded = std::unique_ptr<struct odict, OdictFree>;

/* The JSON object in body; null when it is none. */
Decoded decoded(const std::string &body)
{
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, body.data(), body.size(), 8))
		return nullptr;
	return Decoded(o);
}

/* Calls take with every entry of the array member array of body. */
void each_entry(const std::string &body, const std::string &array,
		const std::function<void(const struct odict_entry *)> &take)
{
	// Owns the tree while take runs; the entries point into it, so take must copy what it wants to
	// keep.
	const Decoded o = decoded(body);
	const struct odict_entry *arr = o ? odict_lookup(o.get(), array.c_str())
					  : nullptr;
	if (arr && arr->type == ODICT_ARRAY)
		for (struct le *le = list_head(&arr->u.odict->lst); le;
		     le = le->next)
			take((const struct odict_entry *)le->data);
}

} // namespace

std::string jget(const std::string &body, const std::string &key)
{
	const Decoded o = decoded(body);
	// v points into o; the returned string is built before o is freed.
	const char *v = o ? odict_string(o.get(), key.c_str()) : nullptr;
	return v ? v : "";
}

unsigned long long jnum(const std::string &body, const std::string &key)
{
	const Decoded o = decoded(body);
	uint64_t v = 0;
	return o && odict_get_number(o.get(), &v, key.c_str()) ? v : 0;
}

std::vector<std::string> jarray_members(const std::string &body,
					 const std::string &array,
					 const std::string &key)
{
	std::vector<std::string> out;
	each_entry(body, array, [&](const struct odict_entry *e) {
		const char *v = e->type == ODICT_OBJECT
			? odict_string(e->u.odict, key.c_str()) : nullptr;
		// Entries without the member are skipped, so positions in the result needn't match those
		// in the array.
		if (v)
			out.push_back(v);
	});
	return out;
}

std::vector<std::string> jarray_strings(const std::string &body,
					 const std::string &array)
{
	std::vector<std::string> out;
	each_entry(body, array, [&](const struct odict_entry *e) {
		if (e->type == ODICT_STRING)
			out.push_back(e->u.str);
	});
	return out;
}

std::string form_get(const std::string &body, const std::string &key)
{
	// A form body has the syntax of a query string, so the query parser does the splitting and
	// decoding.
	Request r;
	r.query = body;
	return r.param(key);
}

std::string b64url(const std::string &data)
{
	// Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
	// writes: 32 bytes need 44 + 1. The returned n leaves the NUL out.
	std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
	const int n = EVP_EncodeBlock((unsigned char *)out.data(),
				      (const unsigned char *)data.data(),
				      (int)data.size());
	out.resize((size_t)n);
	while (!out.empty() && out.back() == '=')
		out.pop_back();
	for (char &c : out)
		c = c == '+' ? '-' : c == '/' ? '_' : c;
	return out;
}

std::string s256(const std::string &text)
{
	unsigned char d[SHA256_DIGEST_LENGTH];
	SHA256((const unsigned char *)text.data(), text.size(), d);
	// Encodes the raw 32 digest bytes, not their hex form, as a PKCE challenge requires.
	return b64url(std::string((const char *)d, sizeof(d)));
}

std::string random_token(size_t bytes)
{
	std::string raw(bytes, '\0');
	RAND_bytes((unsigned char *)raw.data(), (int)bytes);
	return b64url(raw);
}

} // namespace svc
