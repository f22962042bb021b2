// The SIP user that sends a call to an extension's voicemail: the
// configured prefix, its "#" written "%23", then the extension.
#include "services/vmstore/vmstore.h"
#include "settings.h"

#include <cerrno>
#include <cstring>

namespace {

enum { PART_MAX = 32 };

bool only_of(const char *s, const char *set)
{
	return s && *s && strlen(s) <= PART_MAX && strspn(s, set) == strlen(s);
}

} // namespace

int vm_transfer_user(const char *extension, char *buf, size_t size,
		     const char **error)
{
	if (!only_of(extension, "0123456789")) {
		*error = "invalid";
		return EINVAL;
	}
	const struct odict_entry *e = settings_value("voicemail.transfer_prefix");
	const char *prefix = e && odict_entry_type(e) == ODICT_STRING
				     ? odict_entry_str(e) : nullptr;
	if (!only_of(prefix, "0123456789*#")) {
		*error = "no_prefix";
		return EINVAL;
	}
	if (!buf || size < 5)
		return EINVAL;
	size_t n = 0;
	for (const char *p = prefix; *p && size - n >= 5; p++) {
		if (*p == '#') {
			memcpy(buf + n, "%23", 3);
			n += 3;
		}
		else {
			buf[n++] = *p;
		}
	}
	str_ncpy(buf + n, extension, size - n);
	return 0;
}
