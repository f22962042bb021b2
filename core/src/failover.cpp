// Line failover: a placeholder until the module is built. It knows the
// lines that register through two proxies, so that their state is told
// per server, and keeps every one of them on its primary server.
#include "corefeatures.h"

namespace {

struct failover_line {
	struct le le;
	const struct ua *ua;
};

struct list linel = LIST_INIT;

struct failover_line *line_find(const struct ua *ua)
{
	for (struct le *le = linel.head; le; le = le->next) {
		struct failover_line *l = (struct failover_line *)le->data;
		if (l->ua == ua)
			return l;
	}
	return nullptr;
}

void line_destructor(void *arg)
{
	list_unlink(&((struct failover_line *)arg)->le);
}

} // namespace

int failover_init(void)
{
	return 0;
}

void failover_close(void)
{
	list_flush(&linel);
}

bool failover_active(void)
{
	return false;
}

void failover_sip(bool tx, const struct pl *msg)
{
}

int failover_line_add(struct ua *ua)
{
	if (!ua)
		return EINVAL;
	if (line_find(ua))
		return 0;
	struct failover_line *l = (struct failover_line *)mem_zalloc(
		sizeof(*l), line_destructor);
	if (!l)
		return ENOMEM;
	l->ua = ua;
	list_append(&linel, &l->le, l);
	return 0;
}

void failover_line_remove(struct ua *ua)
{
	mem_deref(line_find(ua));
}

const char *failover_server(const struct ua *ua)
{
	return line_find(ua) ? "primary" : nullptr;
}
