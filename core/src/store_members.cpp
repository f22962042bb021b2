// Reading a state file member by member: one bad member (invalid UTF-8,
// nested too deep, a value its owner refuses) costs that member only, and
// a file that did not read whole is kept aside before anything replaces
// it, so that nothing the user had is lost without a copy.
#include "store.h"
#include "store_int.h"

#include "core.h"
#include "jsonmembers.h"
#include "log.h"
#include "svassert.h"

#include <cerrno>

namespace {

enum {
	LOGGED_NAME_MAX = 64,   /* bytes of a dropped member's name in the log */
};

/* One file read member by member. */
struct reading {
	struct odict *obj = nullptr;
	int err = 0;             /* no object at all: the file's error */
	bool told_apart = false; /* every member could be told apart */
	unsigned dropped = 0;
	const char *name = nullptr;
	store_member_h *fits = nullptr;

	bool whole() const { return !err && told_apart && !dropped; }
};

/* A member that doesn't read, named as written: without its quotes, at
 * most LOGGED_NAME_MAX bytes of it, a control character shown as "?" so
 * that the log line stays one line. */
void log_unreadable(const char *file, const struct pl *name)
{
	char shown[LOGGED_NAME_MAX + 1];
	size_t n = 0;
	for (size_t i = 1; i + 1 < name->l && n < LOGGED_NAME_MAX; i++) {
		const unsigned char c = (unsigned char)name->p[i];
		shown[n++] = c < 0x20 || c == 0x7f ? '?' : (char)c;
	}
	shown[n] = '\0';
	_warning("store: %s: %s dropped (not valid JSON, or nested too "
		 "deep)\n", file, shown);
}

/* The member as a one-member object of its own, strictly decoded. */
int decode_member(struct odict **out, const struct json_member *m)
{
	struct mbuf *mb = mbuf_alloc(m->name.l + m->value.l + 3);
	if (!mb)
		return ENOMEM;
	int err = mbuf_write_u8(mb, '{');
	err |= mbuf_write_pl(mb, &m->name);
	err |= mbuf_write_u8(mb, ':');
	err |= mbuf_write_pl(mb, &m->value);
	err |= mbuf_write_u8(mb, '}');
	if (!err)
		err = json_decode_strict(out, 4, (const char *)mb->buf, mb->end,
					 STORE_DEPTH_MAX);
	mem_deref(mb);
	return err;
}

void take_member(const struct json_member *m, void *arg)
{
	auto *r = static_cast<reading *>(arg);
	struct odict *one = nullptr;
	const int err = decode_member(&one, m);
	const struct odict_entry *e = !err && one->lst.head
		? odict_entry_of(one->lst.head) : nullptr;
	if (!e)
		log_unreadable(r->name, &m->name);
	/* A name given twice: the later member counts, as in JSON. */
	if (e && (!r->fits || r->fits(e->key, e))) {
		odict_entry_del(r->obj, e->key);
		if (odict_copy_entry(r->obj, e->key, e))
			e = nullptr;
	}
	else {
		e = nullptr;
	}
	r->dropped += !e;
	mem_deref(one);
}

void read_file(reading &r, const char *path)
{
	struct mbuf *mb = nullptr;
	r.err = store_load(path, &mb);
	if (!r.err && !mb->end)
		r.err = EBADMSG;
	if (!r.err)
		r.err = odict_alloc(&r.obj, STORE_HASH_SIZE);
	if (!r.err)
		r.told_apart = !json_members((const char *)mb->buf, mb->end,
					     take_member, &r);
	mem_deref(mb);
}

/* The reading to use: a file whose members could all be told apart (the
 * main one first, it is newer), else the main file's members before its
 * fault, else the backup's; null when neither file gave an object. */
reading *choose(reading &main, reading &bak)
{
	if (!main.err && main.told_apart)
		return &main;
	if (!bak.err && bak.told_apart)
		return &bak;
	if (!main.err)
		return &main;
	return bak.err ? nullptr : &bak;
}

} // namespace

int store_read_members(const char *name, struct odict **out,
		       store_member_h *fits)
{
	SV_ASSERT(core_thread_is_current());
	store_later_wait(name);
	char path[STORE_PATH_MAX], bak_path[STORE_COMPANION_MAX];
	char bak_name[STORE_COMPANION_MAX];
	if (!out)
		return EINVAL;
	int err = store_path(path, sizeof(path), name);
	if (err)
		return err;
	store_companion(bak_path, path, ".bak");
	store_companion(bak_name, name, ".bak");

	reading main, bak;
	main.name = name;
	bak.name = bak_name;
	main.fits = bak.fits = fits;
	read_file(main, path);
	if (main.whole()) {
		store_read_whole(name, path);
		*out = main.obj;
		return 0;
	}
	if (main.err || !main.told_apart)
		read_file(bak, bak_path);
	else
		bak.err = ENOENT;

	reading *use = choose(main, bak);
	if (!use) {
		mem_deref(bak.obj);
		return store_unusable(name, path, main.err, bak.err);
	}
	if (use == &bak)
		_warning("store: %s unreadable (%m), its previous copy is used\n",
			 name, main.err ? main.err : EBADMSG);

	/* What the file held goes aside before the content read takes its
	 * place; a file that can't be kept aside is not replaced, now or
	 * later. */
	char aside[STORE_COMPANION_MAX] = "";
	err = main.err == ENOENT ? 0
	      : store_keep_aside(name, path, aside, sizeof(aside));
	const int fault = main.err ? main.err : EBADMSG;
	if (err) {
		_warning("store: %s can't be kept aside (%m); it is left in "
			 "place\n", name, err);
		store_unreadable(name, path, fault, "", true, true);
	}
	else if (aside[0]) {
		_warning("store: %s did not read whole; it is kept as %s\n",
			 name, aside);
		store_unreadable(name, path, fault, aside, true, false);
	}
	if (!err)
		(void)store_write(name, use->obj);

	*out = use->obj;
	mem_deref(use == &main ? bak.obj : main.obj);
	return 0;
}
