// Lists of JSON objects as the service clients keep them.
#include "services/objects.h"

int svc_add_objects(struct odict *o, const char *key,
		    const std::vector<struct odict *> &items)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 16);
	char k[16];
	for (size_t i = 0; !err && i < items.size(); i++) {
		(void)re_snprintf(k, sizeof(k), "%zu", i);
		err = odict_entry_add(arr, k, ODICT_OBJECT, items[i]);
	}
	if (!err)
		err = odict_add_arr(o, key, arr);
	mem_deref(arr);
	return err;
}
