// The service's documents of the places look-up: the index, its buckets,
// and texts by language.
#include "core.h"
#include "services/places/places_int.h"

#include <cstring>

namespace {

bool all_digits(const char *s)
{
	if (!s || !*s)
		return false;
	for (; *s; s++)
		if (*s < '0' || *s > '9')
			return false;
	return true;
}

/* Whether the member key of o is absent or of the given type. */
bool absent_or(const struct odict *o, const char *key, enum odict_type t)
{
	const struct odict_entry *e = odict_lookup(o, key);
	return !e || odict_entry_type(e) == t;
}

/* Whether every element of a container has the type t. */
bool each_is(const struct odict *c, enum odict_type t)
{
	for (struct le *le = list_head(&c->lst); le; le = le->next)
		if (odict_entry_type(odict_entry_of(le)) != t)
			return false;
	return true;
}

} // namespace

const char *places_text(const struct odict_entry *e)
{
	if (!e)
		return nullptr;
	if (odict_entry_type(e) == ODICT_STRING)
		return odict_entry_str(e);
	if (odict_entry_type(e) != ODICT_OBJECT)
		return nullptr;
	const struct odict *o = odict_entry_container(e);
	const char *lang = core_language();
	const char *text = lang && !strncmp(lang, "fr", 2)
		? odict_get_str(o, "fr") : nullptr;
	return text ? text : odict_get_str(o, "en");
}

const char *places_index_fault(const struct odict *index)
{
	if (!index)
		return "not_json";
	const struct odict *keys = odict_get_arr(index, "keys");
	if (!keys)
		return "no_keys";
	for (struct le *le = list_head(&keys->lst); le; le = le->next)
		if (!all_digits(odict_entry_str(odict_entry_of(le))))
			return "bad_key";
	if (!absent_or(index, "version", ODICT_STRING) ||
	    !absent_or(index, "countries", ODICT_OBJECT))
		return "bad_member";
	return nullptr;
}

const char *places_bucket_fault(const struct odict *bucket)
{
	if (!bucket)
		return "not_json";
	const struct odict *prefixes = odict_get_obj(bucket, "prefixes");
	if (!prefixes)
		return "no_prefixes";
	const struct odict *places = odict_get_arr(bucket, "places");
	if (!places || !each_is(prefixes, ODICT_INT) ||
	    !each_is(places, ODICT_ARRAY) ||
	    !absent_or(bucket, "version", ODICT_STRING))
		return "bad_member";
	return nullptr;
}
