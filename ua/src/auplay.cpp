// The audio player registry.
#include "auplay.h"
#include "log.h"

namespace {

void auplay_destructor(void *arg)
{
	struct auplay *ap = (struct auplay *)arg;
	// Runs when the last reference goes; unlinking here keeps auplay_find from returning a freed
	// record.
	list_unlink(&ap->le);
	list_flush(&ap->dev_list);
}

} // namespace

int auplay_register(struct auplay **app, struct list *auplayl,
		    const char *name, auplay_alloc_h *alloch)
{
	if (!app)
		return EINVAL;

	struct auplay *ap = (struct auplay *)mem_zalloc(sizeof(*ap),
							auplay_destructor);
	if (!ap)
		return ENOMEM;

	// Only the pointer is kept, so the name string must live as long as the record.
	ap->name = name;
	ap->alloch = alloch;
	list_append(auplayl, &ap->le, ap);
	_info("auplay: %s\n", name);

	*app = ap;
	return 0;
}

const struct auplay *auplay_find(const struct list *auplayl, const char *name)
{
	struct le *le;

	LIST_FOREACH(auplayl, le) {
		const struct auplay *ap = (const struct auplay *)le->data;
		// An unset name matches the first entry, so registration order decides the default player.
		if (!str_isset(name) || !str_casecmp(name, ap->name))
			return ap;
	}
	return nullptr;
}

int auplay_alloc(void **stp, const struct list *auplayl, const char *name,
		 struct auplay_prm *prm, const char *device,
		 auplay_write_h *wh, void *arg)
{
	const struct auplay *ap = auplay_find(auplayl, name);
	if (!ap)
		return ENOENT;
	// Packet time and format are not checked here; they reach the driver as given.
	if (!prm || !prm->srate || !prm->ch)
		return EINVAL;

	return ap->alloch(stp, ap, prm, device, wh, arg);
}
