// The provisioning client: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

#include "store.h"

#include <cctype>
#include <cstring>

enum {
	DIR_DIGITS_MAX = 15,
	DIR_TAIL_DIGITS = 10,
};

namespace {

/* The digits of text, at most DIR_DIGITS_MAX. */
void digits_of(const char *text, char *out)
{
	size_t n = 0;
	for (const char *p = text; p && *p && n < DIR_DIGITS_MAX; p++)
		if (isdigit((unsigned char)*p))
			out[n++] = *p;
	out[n] = '\0';
}

bool same_number(const char *a, const char *b)
{
	const size_t la = strlen(a), lb = strlen(b);
	if (!la || !lb)
		return false;
	if (!strcmp(a, b))
		return true;
	return la >= DIR_TAIL_DIGITS && lb >= DIR_TAIL_DIGITS &&
	       !strcmp(a + la - DIR_TAIL_DIGITS, b + lb - DIR_TAIL_DIGITS);
}

} // namespace

int prov_init(void)
{
	return 0;
}

void prov_close(void)
{
}

void prov_kick_registrations(void)
{
}

bool prov_directory_has_number(const char *number)
{
	char want[DIR_DIGITS_MAX + 1], have[DIR_DIGITS_MAX + 1];
	digits_of(number, want);
	struct odict *dir = nullptr;
	if (!want[0] || store_read("prov/directory.json", &dir))
		return false;

	bool found = false;
	const struct odict *entries = odict_get_arr(dir, "entries");
	for (struct le *le = entries ? entries->lst.head : nullptr;
	     le && !found; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (!e || odict_entry_type(e) != ODICT_OBJECT)
			continue;
		digits_of(odict_get_str(odict_entry_container(e), "number"),
			  have);
		found = same_number(want, have);
	}
	mem_deref(dir);
	return found;
}
