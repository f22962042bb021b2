// The audio codec registry.
#include "aucodec.h"
#include "log.h"

// Links the record itself through its own le, so ac must stay valid while registered and sit in
// one list at a time. Among several matches, the one registered first is what aucodec_find
// returns.
void aucodec_register(struct list *aucodecl, struct aucodec *ac)
{
	if (!aucodecl || !ac)
		return;

	list_append(aucodecl, &ac->le, ac);
	_info("aucodec: %s/%u/%u\n", ac->name, ac->srate, ac->ch);
}

void aucodec_unregister(struct aucodec *ac)
{
	if (!ac)
		return;
	list_unlink(&ac->le);
}

const struct aucodec *aucodec_find(const struct list *aucodecl,
				   const char *name, uint32_t srate,
				   uint8_t ch)
{
	struct le *le;

	LIST_FOREACH(aucodecl, le) {
		const struct aucodec *ac = (const struct aucodec *)le->data;

		if (name && 0 != str_casecmp(name, ac->name))
			continue;
		if (srate && srate != ac->srate)
			continue;
		if (ch && ch != ac->ch)
			continue;
		return ac;
	}
	return nullptr;
}
