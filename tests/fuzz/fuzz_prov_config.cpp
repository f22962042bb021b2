// The configuration document reader: whatever bytes a configuration reply
// carries, the body is either one JSON object that decodes, or refused
// with its fault in words, never both; and a document taken as a
// configuration has the shape that the lines and settings read from it.
#include "services/net/http.h"
#include "services/net/jsonfault.h"
#include "services/prov/prov_int.h"

#include <cstdlib>

namespace {

bool is(const struct odict *doc, const char *key, enum odict_type t)
{
	const struct odict_entry *e = odict_lookup(doc, key);
	return !e || odict_entry_type(e) == t;
}

/* What apply() relies on in a document that passed. */
bool shaped(const struct odict *doc)
{
	if (!is(doc, "revision", ODICT_STRING) ||
	    !is(doc, "settings", ODICT_OBJECT) ||
	    !is(doc, "accounts", ODICT_ARRAY))
		return false;
	const struct odict *accounts = odict_get_arr(doc, "accounts");
	if (!accounts || !accounts->lst.head)
		return true;
	for (const struct le *le = accounts->lst.head; le; le = le->next)
		if (odict_entry_type(odict_entry_of(le)) == ODICT_OBJECT)
			return true;
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct odict *doc = nullptr;
	const int err = size ? json_decode_strict(&doc, 32, (const char *)data,
						  size, NET_JSON_DEPTH)
			     : ENOENT;
	const char *fault = net_json_fault(data, size, NET_JSON_DEPTH);
	if (!err == !!fault || (fault && !*fault))
		abort();
	if (!err) {
		const char *shape = prov_config_fault(doc);
		if ((shape && !*shape) || (!shape && !shaped(doc)))
			abort();
	}
	mem_deref(doc);
	return 0;
}
