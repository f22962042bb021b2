// The configuration document as the service sends it: what makes a reply
// a configuration that may replace the one held. A reply of another shape
// must never be applied, since applying it would remove every line and
// the provisioned settings, and saving it would keep them removed.
#include "services/prov/prov_int.h"

namespace {

bool has_type(const struct odict *doc, const char *key, enum odict_type t)
{
	const struct odict_entry *e = odict_lookup(doc, key);
	return !e || odict_entry_type(e) == t;
}

/* An empty array, or one with at least one object: the lines skip the
 * entries that are not objects, but an array of nothing but numbers or
 * texts describes no line at all and is no list of lines. */
bool array_of_objects(const struct odict *arr)
{
	if (!arr->lst.head)
		return true;
	for (const struct le *le = arr->lst.head; le; le = le->next)
		if (odict_entry_type(odict_entry_of(le)) == ODICT_OBJECT)
			return true;
	return false;
}

/* The lists of a configuration that the core walks entry by entry, and
 * how many entries each may hold: far more than real configurations have
 * (lines of one computer, settings, the user's agent identities), few
 * enough that applying one stays quick (60,000 settings took 17 s,
 * 20,000 agents 2.5 s) and that each skipped account can be logged. */
const struct {
	const char *key;
	size_t max;
	const char *fault;
} bounded[] = {
	{"accounts", 256, "\"accounts\" holds more than 256 entries"},
	{"settings", 1024, "\"settings\" holds more than 1024 entries"},
	{"agents", 256, "\"agents\" holds more than 256 entries"},
};

} // namespace

const char *prov_config_fault(const struct odict *doc)
{
	if (!doc)
		return "the reply is not a JSON object";
	if (!odict_lookup(doc, "revision") && !odict_lookup(doc, "settings") &&
	    !odict_lookup(doc, "accounts"))
		return "the reply is not a configuration (no \"revision\", "
		       "\"settings\" or \"accounts\")";
	if (!has_type(doc, "revision", ODICT_STRING))
		return "\"revision\" is not a text";
	if (!has_type(doc, "settings", ODICT_OBJECT))
		return "\"settings\" is not an object";
	const struct odict *accounts = odict_get_arr(doc, "accounts");
	if (!has_type(doc, "accounts", ODICT_ARRAY) ||
	    (accounts && !array_of_objects(accounts)))
		return "\"accounts\" is not an array of objects";
	for (const auto &b : bounded) {
		const struct odict_entry *e = odict_lookup(doc, b.key);
		const struct odict *list = e ? odict_entry_container(e) : nullptr;
		if (list && list_count(&list->lst) > b.max)
			return b.fault;
	}
	return nullptr;
}
