// The strict JSON reader and the writer: whatever the reader takes, the
// writer writes valid JSON that the reader takes back with the same
// members, types and values (libre's reader rounds a double in its last
// digits, so doubles compare within a relative 1e-12).
#include "compat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool same(const struct odict *a, const struct odict *b);

bool same_entry(const struct odict_entry *x, const struct odict_entry *y)
{
	if (x->type != y->type || strcmp(x->key, y->key))
		return false;
	switch (x->type) {
	case ODICT_OBJECT:
	case ODICT_ARRAY:  return same(x->u.odict, y->u.odict);
	case ODICT_STRING: return !strcmp(x->u.str, y->u.str);
	case ODICT_INT:    return x->u.integer == y->u.integer;
	case ODICT_BOOL:   return x->u.boolean == y->u.boolean;
	case ODICT_DOUBLE:
		return std::fabs(x->u.dbl - y->u.dbl) <=
		       1e-12 * std::fmax(std::fabs(x->u.dbl), 1e-300);
	default:           return true;
	}
}

bool same(const struct odict *a, const struct odict *b)
{
	const struct le *x = a->lst.head, *y = b->lst.head;
	for (; x && y; x = x->next, y = y->next)
		if (!same_entry(odict_entry_of(x), odict_entry_of(y)))
			return false;
	return !x && !y;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct odict *o = nullptr;
	if (json_decode_strict(&o, 16, (const char *)data, size, 8))
		return 0;

	char *text = nullptr;
	if (!json_print_strict(&text, o)) {
		const size_t n = strlen(text);
		struct odict *back = nullptr;
		if (json_validate(text, n, 8) ||
		    json_decode_strict(&back, 16, text, n, 8) || !same(o, back))
			abort();
		mem_deref(back);
	}
	mem_deref(text);
	mem_deref(o);
	return 0;
}
