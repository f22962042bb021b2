// The memo index "memo/index.json": the clips and the notes, read at
// start and written after every change through the core's store.
#include "memo.h"

#include "store.h"

namespace {

const char INDEX[] = "memo/index.json";

// A missing or unsuitable value reads as 0, so an incomplete entry still loads.
int64_t int_of(const struct odict *o, const char *key)
{
	int64_t v = 0;
	return odict_get_i64(o, key, &v) ? v : 0;
}

// A std::string can't be built from null, so a missing value becomes an empty one.
std::string str_of(const struct odict *o, const char *key)
{
	const char *s = odict_get_str(o, key);
	return s ? s : "";
}

} // namespace

void memo_index_read(struct memo_index *ix)
{
	// Emptied before the read, so a failed one leaves an empty index and not the earlier contents.
	ix->clips.clear();
	ix->notes.clear();
	struct odict *idx = nullptr;
	if (store_read(INDEX, &idx))
		return;
	const struct odict *clips = odict_get_arr(idx, "clips");
	for (const struct le *le = clips ? clips->lst.head : nullptr; le;
	     le = le->next) {
		// Elements that aren't objects are skipped; the others are taken even when fields are
		// missing.
		const struct odict *o = odict_entry_container(odict_entry_of(le));
		if (!o)
			continue;
		memo_clip c;
		c.id = str_of(o, "id");
		c.call = str_of(o, "call");
		c.number = str_of(o, "number");
		c.dir = str_of(o, "dir");
		c.file = str_of(o, "file");
		c.at = int_of(o, "at");
		c.seconds = int_of(o, "seconds");
		ix->clips.push_back(c);
	}
	const struct odict *notes = odict_get_arr(idx, "notes");
	for (const struct le *le = notes ? notes->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *o = odict_entry_container(odict_entry_of(le));
		if (o)
			ix->notes.push_back({str_of(o, "number"), str_of(o, "text"),
					   int_of(o, "at")});
	}
	// The entries hold copies of the strings, so the parsed tree can go.
	mem_deref(idx);
}

// The keys must match those memo_index_read looks up. A failure can leave a partly filled object
// in *out, which the caller has to release.
int memo_clip_object(struct odict **out, const memo_clip &c)
{
	int err = odict_alloc(out, 8);
	if (err)
		return err;
	err |= odict_add_str(*out, "id", c.id.c_str());
	err |= odict_add_str(*out, "call", c.call.c_str());
	err |= odict_add_str(*out, "number", c.number.c_str());
	err |= odict_add_str(*out, "dir", c.dir.c_str());
	err |= odict_add_int(*out, "at", c.at);
	err |= odict_add_int(*out, "seconds", c.seconds);
	err |= odict_add_str(*out, "file", c.file.c_str());
	return err;
}

// Builds the tree for both the file and the "memo.list" reply, so the two have the same form. On
// failure *out is null.
int memo_index_object(const struct memo_index *ix, struct odict **out)
{
	struct odict *clips = nullptr, *notes = nullptr;
	int err = odict_alloc(out, 2);
	err |= odict_alloc(&clips, 16);
	err |= odict_alloc(&notes, 16);
	// The position serves as the key, "0", "1" and so on, which keeps the order of the vector;
	// later searches for the newest clip rely on it.
	for (size_t i = 0; !err && i < ix->clips.size(); i++) {
		struct odict *o = nullptr;
		char key[16];
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = memo_clip_object(&o, ix->clips[i]);
		if (!err)
			err = odict_add_obj(clips, key, o);
		// The array keeps its own reference; after a failure this frees the partial object.
		mem_deref(o);
	}
	for (size_t i = 0; !err && i < ix->notes.size(); i++) {
		struct odict *o = nullptr;
		char key[16];
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = odict_alloc(&o, 4);
		if (!err) {
			err |= odict_add_str(o, "number", ix->notes[i].number.c_str());
			err |= odict_add_str(o, "text", ix->notes[i].text.c_str());
			err |= odict_add_int(o, "at", ix->notes[i].at);
			err |= odict_add_obj(notes, key, o);
		}
		mem_deref(o);
	}
	// The arrays are attached only when complete, so a failed build never passes for a shorter
	// index.
	if (!err) {
		err |= odict_add_arr(*out, "clips", clips);
		err |= odict_add_arr(*out, "notes", notes);
	}
	mem_deref(clips);
	mem_deref(notes);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

// Writes the whole index each time. If the tree can't be built the store isn't called, and the
// file keeps its last contents.
int memo_index_write(const struct memo_index *ix)
{
	struct odict *idx = nullptr;
	int err = memo_index_object(ix, &idx);
	if (!err)
		err = store_write(INDEX, idx);
	mem_deref(idx);
	return err;
}

