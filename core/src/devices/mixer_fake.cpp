// The test mixer: a JSON file laid out like the sound server's lists.
#include "devices/devgroups.h"
#include "devices/mixer.h"
#include "fileread.h"
#include "store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Answers queries from a JSON file and changes mutes by writing that file again. Both operations
// parse the file afresh and keep nothing between calls, so an edit made to it from outside shows
// in the next query. A query turns the source and sink objects into device entries; a mute change
// builds a modified copy of the whole document and replaces the file's content with it.
constexpr uint32_t FAKE_HASH = 16;
constexpr unsigned FAKE_DEPTH = 6;

/* A mixer file is a small JSON text. */
constexpr size_t FAKE_FILE_MAX = 1048576;

int file_load(struct odict **out, const char *path)
{
	std::string text;
	const int err = file_read_all(path, FAKE_FILE_MAX, text);
	if (err)
		return err;
	return json_decode_strict(out, FAKE_HASH, text.data(), text.size(),
				  FAKE_DEPTH);
}

std::string text_of(const struct odict *o, const char *key)
{
	const char *s = odict_get_str(o, key);
	return s ? s : "";
}

// The uid stays empty, so these devices are found by name only. A source without "muted" counts as
// not muted, and a sink's "muted" is ignored.
void dev_add(struct mixer_info *mi, const struct odict *o, bool is_source)
{
	struct mixer_dev d = {};
	d.name = text_of(o, "name");
	d.description = text_of(o, "description");
	if (d.description.empty())
		d.description = d.name;
	d.is_source = is_source;
	if (is_source)
		(void)odict_get_bool(o, "muted", &d.muted);
	d.bus = text_of(o, "bus");
	d.product = text_of(o, "product");
	d.headset = mixer_form_is_headset(odict_get_str(o, "form_factor"));
	d.port = devgroup_usb_port(d.bus, text_of(o, "bus_path"));
	mi->devices.push_back(std::move(d));
}

/* Calls h for every object of the array under key. */
template <class F> void each_object(const struct odict *o, const char *key, F h)
{
	const struct odict *arr = odict_get_arr(o, key);
	if (!arr)
		return;
	for (struct le *le = arr->lst.head; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			h(odict_entry_container(e));
	}
}

int file_write(const char *path, const struct odict *o)
{
	char *text = nullptr;
	int err = json_print(&text, o);
	if (err)
		return err;
	FILE *f = fopen(path, "wb");
	if (!f) {
		mem_deref(text);
		return errno;
	}
	const size_t len = strlen(text);
	err = fwrite(text, 1, len, f) == len ? 0 : EIO;
	// Buffered text may reach the file only at the close, so a failed close is an error too. The
	// file is closed even when the write fell short.
	if (fclose(f) && !err)
		err = EIO;
	mem_deref(text);
	return err;
}

/* A copy of src whose "muted" is mute. */
int source_with_mute(struct odict **out, const struct odict *src, bool mute)
{
	int err = odict_alloc(out, FAKE_HASH);
	for (struct le *le = src->lst.head; le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		// The old value is left out and the new one added at the end, so the key occurs once, and
		// a source that had none gains it.
		if (strcmp(odict_entry_key(e), "muted"))
			err = odict_copy_entry(*out, odict_entry_key(e), e);
	}
	if (!err)
		err = odict_add_bool(*out, "muted", mute);
	// Leaves a null pointer behind, so the caller can release its result whether or not this
	// failed.
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

} // namespace

int mixer_fake_query(struct mixer_info **out, const char *path)
{
	struct odict *o = nullptr;
	int err = file_load(&o, path);
	if (err)
		return err;

	struct mixer_info *mi = mixer_info_alloc("fake");
	if (!mi) {
		mem_deref(o);
		return ENOMEM;
	}
	mi->driver = text_of(o, "driver");
	mi->default_source = text_of(o, "default_source");
	mi->default_sink = text_of(o, "default_sink");
	each_object(o, "sources", [mi](const struct odict *s) {
		bool monitor = false;
		// Only an explicit true leaves a source out; one without the key is listed.
		if (!odict_get_bool(s, "monitor", &monitor) || !monitor)
			dev_add(mi, s, true);
	});
	each_object(o, "sinks", [mi](const struct odict *s) {
		dev_add(mi, s, false);
	});
	mem_deref(o);
	*out = mi;
	return 0;
}

int mixer_fake_set_mute(const char *path, const char *name, bool mute)
{
	struct odict *o = nullptr;
	int err = file_load(&o, path);
	if (err)
		return err;

	/* The file again, with the matching sources' mute changed. */
	struct odict *copy = nullptr, *sources = nullptr;
	bool matched = false;
	err = odict_alloc(&copy, FAKE_HASH);
	for (struct le *le = o->lst.head; le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		// Everything but the array of sources is carried over as it is, including keys that a
		// query doesn't read. If "sources" isn't an array, nothing can match and the result is
		// ENOENT.
		if (strcmp(odict_entry_key(e), "sources") ||
		    odict_entry_type(e) != ODICT_ARRAY) {
			err = odict_copy_entry(copy, odict_entry_key(e), e);
			continue;
		}
		err = odict_alloc(&sources, FAKE_HASH);
		unsigned i = 0;
		for (struct le *s = odict_entry_container(e)->lst.head;
		     s && !err; s = s->next, i++) {
			const struct odict_entry *se = odict_entry_of(s);
			const struct odict *so = odict_entry_container(se);
			char key[16];
			// The rebuilt array's entries are keyed by their position, "0", "1" and so on, which
			// keeps their order.
			re_snprintf(key, sizeof(key), "%u", i);
			// Entries that aren't objects are kept untouched. The search goes on after a match, so
			// all sources sharing the name are changed.
			if (odict_entry_type(se) != ODICT_OBJECT ||
			    text_of(so, "name") != name) {
				err = odict_copy_entry(sources, key, se);
				continue;
			}
			struct odict *changed = nullptr;
			err = source_with_mute(&changed, so, mute);
			if (!err)
				err = odict_add_obj(sources, key, changed);
			mem_deref(changed);
			matched = true;
		}
		if (!err)
			err = odict_add_arr(copy, "sources", sources);
		sources = (struct odict *)mem_deref(sources);
	}

	// The file is opened for writing only once the copy is complete and a source has matched, so
	// an unknown name or a failed copy leaves it as it was.
	if (!err && matched)
		(void)file_write(path, copy);
	mem_deref(copy);
	mem_deref(o);
	if (err)
		return err;
	return matched ? 0 : ENOENT;
}
