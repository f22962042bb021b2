// Call memos: the commands, the index of clips and notes in
// "memo/index.json", and saving a finished capture as a clip.
#include "memo.h"

#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "devices/taps.h"
#include "events.h"
#include "log.h"
#include "store.h"
#include "ua.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

enum {
	PATH_MAX_LEN = 1023,
	NUMBER_MAX = 64,
	TEXT_MAX = 2000,
	MIN_FRAMES = 8000,   /* 0.5 s at 16 kHz */
};

// The module's whole state. While on is false, clips are neither saved nor looked up and
// memo_close does nothing.
struct {
	bool on;
	char dir[PATH_MAX_LEN + 1];
	struct memo_index idx;
	struct svi_cmd_reg cmd_reg;
} m;

// Adds no details to the event: a listener asks "memo.list" for the new contents.
void emit_changed(void)
{
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "memo.changed"))
		core_event_send(ev);
}

/* The memo folder, made when missing: 0 when clips can be written in
 * it. */
int folder_ready(void)
{
	// A folder that already exists is the normal case after the first run, not an error.
	if (mkdir(m.dir, 0700) && errno != EEXIST)
		return fs_errno();
	// Creating a file takes both write and search permission on the folder, which an existing one
	// may lack.
	return access(m.dir, W_OK | X_OK) ? fs_errno() : 0;
}

/* ---- commands ---- */

bool memo_allowed(void)
{
	// Both settings must be present, be booleans and be true; a missing value or one of another
	// type means no.
	for (const char *key : {"calls.memo_allowed", "calls.memo_record"}) {
		const struct odict_entry *e = settings_value(key);
		if (!e || e->type != ODICT_BOOL || !e->u.boolean)
			return false;
	}
	return true;
}

int cmd_capture(const struct odict *args, struct odict **data,
		const char **error)
{
	(void)data;
	if (!memo_allowed()) {
		*error = "off";
		return EPERM;
	}
	struct call *call = uag_call_find(odict_get_str(args, "call"));
	if (!call || call_state(call) == CALL_STATE_TERMINATED) {
		*error = "no_call";
		return ENOENT;
	}
	// Checked before capturing, so an unusable folder is reported at once and not found out when
	// the clip is to be written.
	const int folder = folder_ready();
	if (folder)
		return store_kept(folder, error);
	const int err = memo_capture_start(call, odict_get_str(args, "number"));
	if (err == ENOENT)
		*error = "no_audio";
	return err;
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)error;
	return memo_index_object(&m.idx, data);
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	(void)data;
	const char *clip = odict_get_str(args, "clip");
	const std::string id = clip ? clip : "";
	const memo_clip *last = nullptr;
	// Runs to the end without a break, so of several clips with the same id the last one counts,
	// as in memo_clip_file.
	for (const memo_clip &c : m.idx.clips)
		if (c.id == id)
			last = &c;
	if (id.empty() || !last) {
		*error = "not_found";
		return ENOENT;
	}
	// Playback ends before the clip's file is removed.
	if (memo_playing() == id)
		memo_play_stop();
	// Built before the erase below, since last points into the vector and doesn't survive it.
	const std::string path = std::string(m.dir) + "/" + last->file;
	(void)remove(path.c_str());
	std::erase_if(m.idx.clips, [&id](const memo_clip &c) { return c.id == id; });
	// The list in memory has changed whether or not the write succeeds, so the event is sent in
	// both cases and the reply carries the store's result.
	const int kept = memo_index_write(&m.idx);
	emit_changed();
	return store_kept(kept, error);
}

int cmd_note(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	const char *number = odict_get_str(args, "number");
	const char *text = odict_get_str(args, "text");
	const size_t nlen = str_len(number);
	// The lengths count bytes, so an accented letter in UTF-8 uses up two or more. A "text" that
	// is there but isn't a string is refused, while a missing one passes on as null.
	if (!nlen || nlen > NUMBER_MAX || str_len(text) > TEXT_MAX ||
	    (odict_lookup(args, "text") && !text)) {
		*error = "invalid";
		return EINVAL;
	}
	memo_note_set(&m.idx, number, text, (int64_t)time(nullptr));
	const int kept = memo_index_write(&m.idx);
	emit_changed();
	return store_kept(kept, error);
}

// Anything but "me" or "them", a missing value included, means both.
enum memo_voices voices_of(const char *v)
{
	if (!str_cmp(v, "me"))
		return MEMO_ME;
	if (!str_cmp(v, "them"))
		return MEMO_THEM;
	return MEMO_BOTH;
}

int cmd_play(const struct odict *args, struct odict **data,
	     const char **error)
{
	uint32_t ms = 0;
	int err = memo_play(odict_get_str(args, "clip"),
			    voices_of(odict_get_str(args, "voices")), &ms,
			    error);
	if (!err)
		err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_int(*data, "duration_ms", ms);
	return err;
}

int cmd_stop(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)args;
	(void)data;
	(void)error;
	memo_play_stop();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"memo.capture", cmd_capture}, {"memo.list", cmd_list},
	{"memo.delete", cmd_delete},   {"memo.note", cmd_note},
	{"memo.play", cmd_play},       {"memo.stop", cmd_stop},
};

// A call that closes before the capture time is up still gets its clip, made from what was
// captured so far.
void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	(void)arg;
	const struct call *call = bevent_get_call(event);
	if (ev == BEVENT_CALL_CLOSED && call)
		memo_capture_end(call_id(call));
}

/* "%04d%02d%02d-%02d%02d%02d-%08x" of the capture's start in UTC. */
std::string clip_id(int64_t at)
{
	// UTC keeps the ids in time order across time zone and clock changes, and the random part
	// separates captures of the same second. A start of 0 gives "19700101-000000-" and eight hex
	// digits, 24 characters in all.
	const time_t t = (time_t)at;
	struct tm tm = {};
	(void)gmtime_r(&t, &tm);
	char id[32];
	(void)re_snprintf(id, sizeof(id), "%04d%02d%02d-%02d%02d%02d-%08x",
			  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
			  tm.tm_hour, tm.tm_min, tm.tm_sec, rand_u32());
	return id;
}

void emit_clip(const memo_clip &c, const std::string &path)
{
	struct odict *ev = nullptr, *o = nullptr;
	if (core_event_alloc(&ev, "memo.clip"))
		return;
	if (memo_clip_object(&o, c) || odict_add_obj(ev, "clip", o) ||
	    odict_add_str(ev, "path", path.c_str()))
		ev = (struct odict *)mem_deref(ev);
	mem_deref(o);
	core_event_send(ev);
}

} // namespace

void memo_clip_save(const memo_clip &meta, const std::vector<int16_t> &me,
		    const std::vector<int16_t> &them)
{
	// The longer side sets the length, so a clip with one silent side is kept. Below half a second
	// on both sides nothing is saved or reported.
	const size_t frames = me.size() > them.size() ? me.size() : them.size();
	if (!m.on || frames < MIN_FRAMES)
		return;
	// Filled with zeros, so the shorter side ends in silence. Even positions hold my samples, odd
	// ones the other side's.
	std::vector<int16_t> stereo(frames * 2, 0);
	for (size_t i = 0; i < me.size(); i++)
		stereo[2 * i] = me[i];
	for (size_t i = 0; i < them.size(); i++)
		stereo[2 * i + 1] = them[i];

	memo_clip c = meta;
	c.id = clip_id(meta.at);
	c.file = c.id + ".opus";
	// Rounds to the nearest second: 23999 frames give 1 and 24000 give 2. The minimum of 8000
	// gives 1, so no saved clip has a length of 0.
	c.seconds = (int64_t)((frames + 8000) / 16000);
	const std::string path = std::string(m.dir) + "/" + c.file;
	const int err = memo_ogg_write(path.c_str(), stereo.data(), frames);
	// A partly written file is removed and gets no index entry.
	if (err) {
		(void)remove(path.c_str());
		_warning("memo: %s: %m\n", path.c_str(), err);
		return;
	}
	// Follows the successful write, so the entry never comes before its file.
	m.idx.clips.push_back(c);
	(void)memo_index_write(&m.idx);
	emit_changed();
	emit_clip(c, path);
}

int memo_clip_file(const char *id, char *buf, size_t size)
{
	if (!m.on || !str_isset(id) || !buf)
		return ENOENT;
	// Searches from the newest entry back. A path that doesn't fit the buffer gives ENOMEM, not a
	// cut-off name.
	for (auto it = m.idx.clips.rbegin(); it != m.idx.clips.rend(); ++it)
		if (it->id == id)
			return re_snprintf(buf, size, "%s/%s", m.dir,
					   it->file.c_str()) < 0 ? ENOMEM : 0;
	return ENOENT;
}

int memo_init(void)
{
	const char *data = core_data_dir();
	// Without a data folder the module stays off, commands included, and start-up goes on.
	if (!str_isset(data) ||
	    re_snprintf(m.dir, sizeof(m.dir), "%s/memo", data) < 0)
		return 0;
	/* Without the folder the commands answer all the same: what can't
	 * be kept says so. */
	const int err = folder_ready();
	if (err)
		_warning("memo: %s can't be used (%m): no memo is kept\n",
			 m.dir, err);
	m.on = true;
	// The index is filled before the commands are registered, so the first "memo.list" is
	// complete. The pruned notes aren't written back here; the next change saves them.
	memo_index_read(&m.idx);
	memo_notes_keep_newest(&m.idx);
	svi_cmd_register(&m.cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	taps_register(TAP_SLOT_MEMO, memo_tap());
	return bevent_register(bus_handler, nullptr);
}

void memo_close(void)
{
	if (!m.on)
		return;
	// Everything that could start or save a capture is detached before the running ones are
	// dropped, and the index is emptied only after the commands are gone.
	memo_play_stop();
	bevent_unregister(bus_handler);
	taps_register(TAP_SLOT_MEMO, nullptr);
	memo_capture_drop_all();
	svi_cmd_unregister(&m.cmd_reg);
	m.idx.clips.clear();
	m.idx.notes.clear();
	m.on = false;
}
