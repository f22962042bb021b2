// Kept setting changes of the local service.
#include "kept_settings.h"

#include "json_text.h"

#include <cstdint>
#include <re.h>

namespace svc {

namespace {

/* The JSON text of one entry's value. */
std::string value_text(const struct odict_entry *e)
{
	// The encoder works on a whole object, so the value is put into a one-member object and its
	// text cut out again afterwards.
	struct odict *one = nullptr;
	if (odict_alloc(&one, 1))
		return "null";
	int err = 0;
	switch (e->type) {
	case ODICT_OBJECT:
	case ODICT_ARRAY:  err = odict_entry_add(one, "v", e->type, e->u.odict); break;
	case ODICT_STRING: err = odict_entry_add(one, "v", e->type, e->u.str); break;
	case ODICT_INT:    err = odict_entry_add(one, "v", e->type, e->u.integer); break;
	case ODICT_DOUBLE: err = odict_entry_add(one, "v", e->type, e->u.dbl); break;
	case ODICT_BOOL:   err = odict_entry_add(one, "v", e->type, (int)e->u.boolean); break;
	default:           err = odict_entry_add(one, "v", ODICT_NULL); break;
	}
	char *text = nullptr;
	if (!err)
		err = re_sdprintf(&text, "%H", json_encode_odict, one);
	mem_deref(one);
	// Copied before text is released; a failed encoding becomes "null", which has no colon and so
	// passes through the cut below unchanged.
	std::string out = err || !text ? "null" : text;
	mem_deref(text);
	/* {"v":X} -> X */
	const size_t colon = out.find(':');
	// The first colon follows the key "v", so colons inside the value do no harm. For {"v":12} it
	// is at 4 of 8 characters, and substr(5, 2) gives 12.
	return colon == std::string::npos || out.size() < colon + 2
		       ? "null"
		       : out.substr(colon + 1, out.size() - colon - 2);
}

/* Every member of an object as key -> value text. */
std::map<std::string, std::string> members_of(const struct odict *o)
{
	std::map<std::string, std::string> out;
	for (struct le *le = list_head(&o->lst); le; le = le->next) {
		const auto *e = (const struct odict_entry *)le->data;
		out[e->key] = value_text(e);
	}
	return out;
}

// Text that doesn't decode gives an empty map, so over() then returns the kept values alone.
std::map<std::string, std::string> members_of(const std::string &object)
{
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, object.data(), object.size(), 8))
		return {};
	auto out = members_of(o);
	mem_deref(o);
	return out;
}

// Keys are quoted here, but values must already be JSON text and go in as they are. Members come
// out in key order, and an empty map gives {}.
std::string object_of(const std::map<std::string, std::string> &members)
{
	std::string out;
	for (const auto &m : members)
		out += (out.empty() ? "" : ",") + jstr(m.first) + ":" + m.second;
	return "{" + out + "}";
}

} // namespace

// The class has no lock, so callers that share an object between threads must serialise their
// calls.
std::vector<std::string> KeptSettings::take(const std::string &push_body)
{
	std::vector<std::string> taken;
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, push_body.data(), push_body.size(), 8))
		return taken;
	const struct odict_entry *changes = odict_lookup(o, "changes");
	for (struct le *le = changes && changes->type == ODICT_ARRAY
				     ? list_head(&changes->u.odict->lst) : nullptr;
	     le; le = le->next) {
		const auto *c = (const struct odict_entry *)le->data;
		const char *key = c->type == ODICT_OBJECT
			? odict_string(c->u.odict, "key") : nullptr;
		if (!key)
			continue;
		// A missing "value" is what makes a change a reset; "reset" itself isn't read. An explicit
		// null is kept as the value null. When a key comes twice, the later change wins and the
		// key is listed twice.
		const struct odict_entry *value = odict_lookup(c->u.odict, "value");
		if (value)
			values_[key] = value_text(value);
		else
			values_.erase(key);
		taken.push_back(key);
	}
	mem_deref(o);
	return taken;
}

std::string KeptSettings::over(const std::string &settings) const
{
	// With nothing kept the text goes back untouched, without being decoded and reordered.
	if (values_.empty())
		return settings;
	std::map<std::string, std::string> all = members_of(settings);
	// Replaces the key's whole entry: a kept volume of 7 gives "volume":{"v":7,"edit":true}, and
	// other members of the old entry are dropped.
	for (const auto &v : values_)
		all[v.first] = "{\"v\":" + v.second + ",\"edit\":true}";
	return object_of(all);
}

std::string KeptSettings::text() const
{
	return object_of(values_);
}

void KeptSettings::load(const struct odict *object)
{
	// Replaces what was kept rather than merging; object must not be null.
	values_ = members_of(object);
}

} // namespace svc
