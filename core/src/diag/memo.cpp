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

#include <cstring>
#include <ctime>

namespace {

const char INDEX[] = "memo/index.json";

enum {
	PATH_MAX_LEN = 1023,
	NUMBER_MAX = 64,
	TEXT_MAX = 2000,
	MIN_FRAMES = 8000,   /* 0.5 s at 16 kHz */
};

struct memo_note {
	std::string number, text;
	int64_t at = 0;
};

struct {
	bool on;
	char dir[PATH_MAX_LEN + 1];
	std::vector<memo_clip> clips;
	std::vector<memo_note> notes;
	struct svi_cmd_reg cmd_reg;
} m;

/* ---- index ---- */

int64_t int_of(const struct odict *o, const char *key)
{
	int64_t v = 0;
	return odict_get_i64(o, key, &v) ? v : 0;
}

std::string str_of(const struct odict *o, const char *key)
{
	const char *s = odict_get_str(o, key);
	return s ? s : "";
}

void index_read(void)
{
	m.clips.clear();
	m.notes.clear();
	struct odict *idx = nullptr;
	if (store_read(INDEX, &idx))
		return;
	const struct odict *clips = odict_get_arr(idx, "clips");
	for (const struct le *le = clips ? clips->lst.head : nullptr; le;
	     le = le->next) {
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
		m.clips.push_back(c);
	}
	const struct odict *notes = odict_get_arr(idx, "notes");
	for (const struct le *le = notes ? notes->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *o = odict_entry_container(odict_entry_of(le));
		if (o)
			m.notes.push_back({str_of(o, "number"), str_of(o, "text"),
					   int_of(o, "at")});
	}
	mem_deref(idx);
}

int clip_object(struct odict **out, const memo_clip &c)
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

int index_object(struct odict **out)
{
	struct odict *clips = nullptr, *notes = nullptr;
	int err = odict_alloc(out, 2);
	err |= odict_alloc(&clips, 16);
	err |= odict_alloc(&notes, 16);
	for (size_t i = 0; !err && i < m.clips.size(); i++) {
		struct odict *o = nullptr;
		char key[16];
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = clip_object(&o, m.clips[i]);
		if (!err)
			err = odict_add_obj(clips, key, o);
		mem_deref(o);
	}
	for (size_t i = 0; !err && i < m.notes.size(); i++) {
		struct odict *o = nullptr;
		char key[16];
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = odict_alloc(&o, 4);
		if (!err) {
			err |= odict_add_str(o, "number", m.notes[i].number.c_str());
			err |= odict_add_str(o, "text", m.notes[i].text.c_str());
			err |= odict_add_int(o, "at", m.notes[i].at);
			err |= odict_add_obj(notes, key, o);
		}
		mem_deref(o);
	}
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

void index_write(void)
{
	struct odict *idx = nullptr;
	if (!index_object(&idx))
		(void)store_write(INDEX, idx);
	mem_deref(idx);
}

void emit_changed(void)
{
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "memo.changed"))
		core_event_send(ev);
}

/* ---- commands ---- */

bool memo_allowed(void)
{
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
	return index_object(data);
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	(void)data;
	const std::string id = str_of(args, "clip");
	const memo_clip *last = nullptr;
	for (const memo_clip &c : m.clips)
		if (c.id == id)
			last = &c;
	if (id.empty() || !last) {
		*error = "not_found";
		return ENOENT;
	}
	if (memo_playing() == id)
		memo_play_stop();
	const std::string path = std::string(m.dir) + "/" + last->file;
	(void)remove(path.c_str());
	std::erase_if(m.clips, [&id](const memo_clip &c) { return c.id == id; });
	index_write();
	emit_changed();
	return 0;
}

int cmd_note(const struct odict *args, struct odict **data,
	     const char **error)
{
	(void)data;
	const char *number = odict_get_str(args, "number");
	const char *text = odict_get_str(args, "text");
	const size_t nlen = str_len(number);
	if (!nlen || nlen > NUMBER_MAX || str_len(text) > TEXT_MAX ||
	    (odict_lookup(args, "text") && !text)) {
		*error = "invalid";
		return EINVAL;
	}
	std::erase_if(m.notes, [number](const memo_note &n) {
		return n.number == number;
	});
	if (str_isset(text))
		m.notes.push_back({number, text, (int64_t)time(nullptr)});
	index_write();
	emit_changed();
	return 0;
}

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
	if (clip_object(&o, c) || odict_add_obj(ev, "clip", o) ||
	    odict_add_str(ev, "path", path.c_str()))
		ev = (struct odict *)mem_deref(ev);
	mem_deref(o);
	core_event_send(ev);
}

} // namespace

void memo_clip_save(const memo_clip &meta, const std::vector<int16_t> &me,
		    const std::vector<int16_t> &them)
{
	const size_t frames = me.size() > them.size() ? me.size() : them.size();
	if (!m.on || frames < MIN_FRAMES)
		return;
	std::vector<int16_t> stereo(frames * 2, 0);
	for (size_t i = 0; i < me.size(); i++)
		stereo[2 * i] = me[i];
	for (size_t i = 0; i < them.size(); i++)
		stereo[2 * i + 1] = them[i];

	memo_clip c = meta;
	c.id = clip_id(meta.at);
	c.file = c.id + ".opus";
	c.seconds = (int64_t)((frames + 8000) / 16000);
	const std::string path = std::string(m.dir) + "/" + c.file;
	const int err = memo_ogg_write(path.c_str(), stereo.data(), frames);
	if (err) {
		(void)remove(path.c_str());
		_warning("memo: %s: %m\n", path.c_str(), err);
		return;
	}
	m.clips.push_back(c);
	index_write();
	emit_changed();
	emit_clip(c, path);
}

int memo_clip_file(const char *id, char *buf, size_t size)
{
	if (!m.on || !str_isset(id) || !buf)
		return ENOENT;
	for (auto it = m.clips.rbegin(); it != m.clips.rend(); ++it)
		if (it->id == id)
			return re_snprintf(buf, size, "%s/%s", m.dir,
					   it->file.c_str()) < 0 ? ENOMEM : 0;
	return ENOENT;
}

int memo_init(void)
{
	const char *data = core_data_dir();
	if (!str_isset(data) ||
	    re_snprintf(m.dir, sizeof(m.dir), "%s/memo", data) < 0 ||
	    (mkdir(m.dir, 0700) && errno != EEXIST))
		return 0;
	m.on = true;
	index_read();
	svi_cmd_register(&m.cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	taps_register(TAP_SLOT_MEMO, memo_tap());
	return bevent_register(bus_handler, nullptr);
}

void memo_close(void)
{
	if (!m.on)
		return;
	memo_play_stop();
	bevent_unregister(bus_handler);
	taps_register(TAP_SLOT_MEMO, nullptr);
	memo_capture_drop_all();
	svi_cmd_unregister(&m.cmd_reg);
	m.clips.clear();
	m.notes.clear();
	m.on = false;
}
