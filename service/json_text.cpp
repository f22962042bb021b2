// JSON and token helpers of the local service.
#include "json_text.h"

#include "https_server.h"

#include <cstdint>
#include <cstdio>
#include <re.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace svc {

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

std::string jget(const std::string &body, const std::string &key)
{
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, body.data(), body.size(), 8))
		return "";
	const char *v = odict_string(o, key.c_str());
	std::string out = v ? v : "";
	mem_deref(o);
	return out;
}

std::vector<std::string> jarray_members(const std::string &body,
					 const std::string &array,
					 const std::string &key)
{
	std::vector<std::string> out;
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, body.data(), body.size(), 8))
		return out;
	const struct odict_entry *arr = odict_lookup(o, array.c_str());
	if (arr && arr->type == ODICT_ARRAY) {
		for (struct le *le = list_head(&arr->u.odict->lst); le;
		     le = le->next) {
			const struct odict_entry *e =
				(const struct odict_entry *)le->data;
			const char *v = e->type == ODICT_OBJECT
				? odict_string(e->u.odict, key.c_str()) : nullptr;
			if (v)
				out.push_back(v);
		}
	}
	mem_deref(o);
	return out;
}

std::string form_get(const std::string &body, const std::string &key)
{
	Request r;
	r.query = body;
	return r.param(key);
}

std::string b64url(const std::string &data)
{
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
	return b64url(std::string((const char *)d, sizeof(d)));
}

std::string random_token(size_t bytes)
{
	std::string raw(bytes, '\0');
	RAND_bytes((unsigned char *)raw.data(), (int)bytes);
	return b64url(raw);
}

} // namespace svc
