// The company directory: fetched when the configuration announces another
// revision, kept in "prov/directory.json", announced to the interface, and
// asked whether a number belongs to a colleague.
#include "services/prov/prov_int.h"

#include "events.h"
#include "numberkey.h"
#include "store.h"

#include <cstring>

namespace {

const char directory_file[] = "prov/directory.json";

enum {
	/* A number asked about is a caller's: at most the 15 digits an
	 * international number can have are read. An entry is the service's
	 * text, read as far as the contacts' numbers are. */
	NUMBER_DIGITS_MAX = 15,
	ENTRY_DIGITS_MAX = 39,
};

char revision[PROV_ETAG_MAX + 1];
/* The revision last asked for, and one whose reply held more than a reply
 * may: asking for it again would bring the same. */
char asked[PROV_ETAG_MAX + 1];
char refused[PROV_ETAG_MAX + 1];

void emit_changed(const struct odict *doc)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "directory.changed"))
		return;
	static const char *const keys[] = {"name", "revision", "entries"};
	for (const char *k : keys) {
		const struct odict_entry *e = doc ? odict_lookup(doc, k) : nullptr;
		if (e)
			(void)odict_copy_entry(ev, k, e);
	}
	core_event_send(ev);
}

void set_revision(const struct odict *doc)
{
	const char *rev = doc ? odict_get_str(doc, "revision") : nullptr;
	str_ncpy(revision, rev ? rev : "", sizeof(revision));
}

void clear(void)
{
	revision[0] = '\0';
	(void)store_remove(directory_file);
	emit_changed(nullptr);
}

void directory_reply(int err, uint16_t status, const struct odict *json,
		     const char *etag, void *arg)
{
	if (err || prov.state != PROV_ACTIVE)
		return;
	if (prov_is_revoking(status, json)) {
		prov_revoke(prov_error_code(json));
		return;
	}
	if (status == 200 && !json && prov_reply_json_err() == EFBIG) {
		/* Said once: the revision is not asked for again. */
		if (strcmp(refused, asked))
			prov_emit_error("directory", status, "too_large", 0);
		str_ncpy(refused, asked, sizeof(refused));
	}
	else if (status == 200 && json) {
		(void)store_write(directory_file, json);
		set_revision(json);
		emit_changed(json);
	}
	else if (status == 404)
		clear();
}

} // namespace

void prov_directory_check(const struct odict *cfg)
{
	const char *rev = cfg ? odict_get_str(cfg, "directory_revision")
			      : nullptr;
	if (rev && strcmp(rev, revision) && strcmp(rev, refused)) {
		str_ncpy(asked, rev, sizeof(asked));
		(void)prov_request_ex("GET", "/v1/directory", nullptr, true,
				      nullptr, revision, directory_reply,
				      nullptr);
	}
	else if (!rev && revision[0])
		clear();
}

void prov_directory_activate(void)
{
	struct odict *doc = nullptr;
	if (store_read(directory_file, &doc))
		return;
	set_revision(doc);
	emit_changed(doc);
	mem_deref(doc);
}

void prov_directory_drop(bool file)
{
	revision[0] = refused[0] = '\0';
	if (file)
		(void)store_remove(directory_file);
}

int prov_directory_get_cmd(const struct odict *args, struct odict **data,
			   const char **error)
{
	struct odict *doc = nullptr;
	if (store_read(directory_file, &doc)) {
		*error = "no_directory";
		return ENOENT;
	}
	*data = doc;
	return 0;
}

bool prov_directory_match(const struct odict *doc, const char *number)
{
	const std::string want = number_key(number, NUMBER_DIGITS_MAX);
	const struct odict *entries = doc ? odict_get_arr(doc, "entries")
					  : nullptr;
	if (want.empty() || !entries)
		return false;
	for (struct le *le = list_head(&entries->lst); le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		/* a colleague is reached at the number and at the extension */
		const struct odict *entry = odict_entry_container(e);
		if (want == number_key(odict_get_str(entry, "number"),
				       ENTRY_DIGITS_MAX) ||
		    want == number_key(odict_get_str(entry, "extension"),
				       ENTRY_DIGITS_MAX))
			return true;
	}
	return false;
}

bool prov_directory_has_number(const char *number)
{
	struct odict *doc = nullptr;
	if (store_read(directory_file, &doc))
		return false;
	const bool found = prov_directory_match(doc, number);
	mem_deref(doc);
	return found;
}
