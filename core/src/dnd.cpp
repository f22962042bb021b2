// Do-not-disturb: until the module is built it is on exactly when the
// setting "dnd.mode" is "on", and then holds back every incoming call.
#include "corefeatures.h"

#include "events.h"

#include <ctime>

enum {
	PEER_MAX = 255,
	PEER_NAME_MAX = 127,
};

int dnd_init(void)
{
	return 0;
}

void dnd_close(void)
{
}

void dnd_settings_changed(void)
{
}

bool dnd_stops(const char *caller)
{
	const struct odict_entry *e = settings_value("dnd.mode");
	return e && !str_cmp(odict_entry_str(e), "on");
}

void dnd_emit_held_back(const char *account, const struct sip_msg *msg)
{
	char peer[PEER_MAX + 1], name[PEER_NAME_MAX + 1];
	struct odict *ev;
	if (!msg || core_event_alloc(&ev, "call.dnd"))
		return;

	if (re_snprintf(peer, sizeof(peer), "%H", uri_encode,
			&msg->from.uri) < 0)
		peer[0] = '\0';
	(void)pl_strcpy(&msg->from.dname, name, sizeof(name));

	int err = account ? odict_add_str(ev, "account", account) : 0;
	err |= odict_add_str(ev, "peer", peer);
	if (str_isset(name))
		err |= odict_add_str(ev, "peer_name", name);
	err |= odict_add_int(ev, "at", (int64_t)time(nullptr));
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}
