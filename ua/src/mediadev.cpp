// Device lists of the audio drivers.
#include "mediadev.h"

namespace {

void mediadev_destructor(void *arg)
{
	struct mediadev *dev = (struct mediadev *)arg;
	list_unlink(&dev->le);
	mem_deref(dev->name);
}

} // namespace

int mediadev_add(struct list *dev_list, const char *name)
{
	if (!dev_list || !str_isset(name))
		return EINVAL;

	struct le *le;
	LIST_FOREACH(dev_list, le) {
		// A name already listed counts as success: with "Mic" present, adding "MIC" returns 0 and
		// changes nothing.
		const struct mediadev *dev = (const struct mediadev *)le->data;
		if (!str_casecmp(dev->name, name))
			return 0;
	}

	struct mediadev *dev = (struct mediadev *)mem_zalloc(
		sizeof(*dev), mediadev_destructor);
	if (!dev)
		return ENOMEM;

	int err = str_dup(&dev->name, name);
	if (err) {
		// The record is zeroed and not yet linked, so the destructor has nothing to unlink here.
		mem_deref(dev);
		return err;
	}
	// The list now holds the only reference.
	list_append(dev_list, &dev->le, dev);
	return 0;
}
