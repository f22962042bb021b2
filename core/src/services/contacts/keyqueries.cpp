// What the line keys read of the contacts: the key placements, one
// contact, the overlays' contact and phone pairs and an overlay attribute.
#include "corefeatures.h"
#include "services/contacts/contacts_int.h"

#include <string>
#include <unordered_set>

const struct odict *contacts_placements(void)
{
	return contacts_st.placements;
}

void contacts_overlay_each(contacts_overlay_h *h, void *arg)
{
	std::unordered_set<std::string> seen;
	for (const auto &ov : contacts_st.overlays) {
		if (!ov.second)
			continue;
		const char *cid = odict_get_str(ov.second, "contact_id");
		const char *pid = odict_get_str(ov.second, "phone_id");
		if (!str_isset(pid))
			pid = nullptr;
		std::string pair(cid ? cid : "");
		pair += '\0';
		pair += pid ? pid : "";
		if (!contacts_exists(cid) || !seen.insert(std::move(pair)).second)
			continue;
		h(cid, pid, arg);
	}
}

namespace {

/* The attribute of the overlay of scope, contact and phone, when it holds
 * it as an integer. */
bool attr_of(const std::string &scope, const char *contact_id,
	     const char *phone_id, const char *name, int64_t *value)
{
	const struct odict *ov = contacts_overlay_find(scope.c_str(),
						       contact_id, phone_id);
	const struct odict *attrs = ov ? odict_get_obj(ov, "attrs") : nullptr;
	const struct odict_entry *e = attrs ? odict_lookup(attrs, name)
					    : nullptr;
	if (!e || odict_entry_type(e) != ODICT_INT)
		return false;
	*value = e->u.integer;
	return true;
}

} // namespace

bool contacts_attr(const char *contact_id, const char *phone_id,
		   const char *name, int64_t *value)
{
	const char *profile = contacts_st.capabilities
		? odict_get_str(contacts_st.capabilities, "profile") : nullptr;
	/* Kept: the line keys ask a thousand times per rebuild. */
	static std::string scopes[3];
	scopes[0].assign("device:").append(prov_device_id());
	scopes[1].assign("profile:").append(profile ? profile : "");
	scopes[2].assign("user");
	for (const std::string &scope : scopes) {
		if (str_isset(phone_id) &&
		    attr_of(scope, contact_id, phone_id, name, value))
			return true;
		if (attr_of(scope, contact_id, nullptr, name, value))
			return true;
	}
	return false;
}
