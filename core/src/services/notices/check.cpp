// The shape of the service's notices list.
#include "services/net/urlpath.h"
#include "services/notices/notices_int.h"

#include <cstring>

namespace {

bool is_number(const struct odict_entry *e)
{
	return e && (odict_entry_type(e) == ODICT_INT ||
		     odict_entry_type(e) == ODICT_DOUBLE);
}

/* Whether each named member of o is absent or passes its test. */
bool optional_ok(const struct odict *o, const char *key,
		 bool (*ok)(const struct odict_entry *))
{
	const struct odict_entry *e = odict_lookup(o, key);
	return !e || ok(e);
}

bool is_text(const struct odict_entry *e)
{
	return odict_entry_type(e) == ODICT_STRING;
}

// An entry of type double is refused whatever its value.
bool is_seq(const struct odict_entry *e)
{
	return odict_entry_type(e) == ODICT_INT && e->u.integer >= 0;
}

// A post without "from" passes here, but from_service later leaves it out of the unread count and
// the announcements.
bool post_ok(const struct odict_entry *e)
{
	if (odict_entry_type(e) != ODICT_OBJECT)
		return false;
	const struct odict *p = odict_entry_container(e);
	return optional_ok(p, "from", is_text) && optional_ok(p, "seq", is_seq);
}

bool posts_ok(const struct odict_entry *e)
{
	if (odict_entry_type(e) != ODICT_ARRAY)
		return false;
	const struct odict *posts = odict_entry_container(e);
	for (struct le *le = list_head(&posts->lst); le; le = le->next)
		if (!post_ok(odict_entry_of(le)))
			return false;
	return true;
}

// The id is the one required member: it becomes part of a request path and is copied into a buffer
// of NOTICE_ID_MAX + 1 bytes, hence the two tests on it.
bool notice_ok(const struct odict_entry *e)
{
	if (odict_entry_type(e) != ODICT_OBJECT)
		return false;
	const struct odict *n = odict_entry_container(e);
	const char *id = odict_get_str(n, "id");
	return id && strlen(id) <= NOTICE_ID_MAX && net_path_segment_ok(id) &&
	       optional_ok(n, "kind", is_text) &&
	       optional_ok(n, "logs", is_text) &&
	       optional_ok(n, "read_seq", is_seq) &&
	       optional_ok(n, "hide_at", is_number) &&
	       optional_ok(n, "posts", posts_ok);
}

} // namespace

// Runs before fetch_reply changes anything, so a refused list leaves the stored one in place. A
// list without "seq" passes and is then stored with sequence number 0.
const char *notices_list_fault(const struct odict *json)
{
	if (!json)
		return "not_json";
	const struct odict *list = odict_get_arr(json, "notices");
	if (!list)
		return "no_notices";
	if (!optional_ok(json, "seq", is_seq))
		return "bad_seq";
	for (struct le *le = list_head(&list->lst); le; le = le->next)
		if (!notice_ok(odict_entry_of(le)))
			return "bad_notice";
	return nullptr;
}
