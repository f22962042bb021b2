// The kept state of the local provisioning service: enrolled computers,
// the counters that name new ones, the configuration's revision and the
// settings their users changed, in one JSON file (0600: it holds the
// computers' secrets).
#include "provisioning.h"

#include "json_text.h"
#include "state_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <re.h>

namespace svc {

namespace {

unsigned number(const struct odict *o, const char *key)
{
	const struct odict_entry *e = odict_lookup(o, key);
	// Zero stands for a missing entry, another type, and a value of zero or below alike, so
	// keep_state() can test "next" with a single comparison.
	return e && e->type == ODICT_INT && e->u.integer > 0 ? (unsigned)e->u.integer : 0;
}

std::string text(const struct odict *o, const char *key)
{
	const char *v = odict_string(o, key);
	return v ? v : "";
}

} // namespace

bool Provisioning::keep_state(const std::string &path)
{
	std::lock_guard<std::mutex> g(lock_);
	// Set before the file is read, so that on a first run, where no file exists, the next change
	// creates it.
	state_path_ = path;
	bool exists = false;
	const std::string state = read_state_file(path, exists);
	if (!exists)
		return true;
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 16, state.data(), state.size(), 8))
		return false;
	const struct odict_entry *devices = odict_lookup(o, "devices");
	// Checked before any member is changed, so a file without a usable "next" or device list
	// leaves the service's data as it was.
	const bool shaped = number(o, "next") > 0 && devices &&
			    devices->type == ODICT_ARRAY;
	if (shaped) {
		next_ = number(o, "next");
		/* A revision never seen before: the computers fetch anew. */
		revision_ = std::max(revision_, number(o, "revision")) + 1;
		for (struct le *le = list_head(&devices->u.odict->lst); le; le = le->next) {
			const auto *e = (const struct odict_entry *)le->data;
			// An entry that is no object or has no id is skipped; the rest still load.
			if (e->type != ODICT_OBJECT || text(e->u.odict, "id").empty())
				continue;
			Device d;
			d.secret = text(e->u.odict, "secret");
			d.endpoint = text(e->u.odict, "endpoint");
			d.revoked = text(e->u.odict, "revoked");
			devices_[text(e->u.odict, "id")] = d;
		}
		const struct odict_entry *settings = odict_lookup(o, "settings");
		if (settings && settings->type == ODICT_OBJECT)
			kept_.load(settings->u.odict);
	}
	// Frees the whole decoded tree, so it must follow the last use of devices and settings.
	mem_deref(o);
	return shaped;
}

void Provisioning::save_state()
{
	if (state_path_.empty())
		return;
	std::string devices;
	for (const auto &d : devices_)
		devices += (devices.empty() ? "" : ",") + std::string("{\"id\":") +
			   jstr(d.first) + ",\"secret\":" + jstr(d.second.secret) +
			   ",\"endpoint\":" + jstr(d.second.endpoint) +
			   ",\"revoked\":" + jstr(d.second.revoked) + "}";
	// The whole state is written each time. A failure is reported on stderr and the service goes
	// on with its data in memory; the next save tries again.
	if (!write_state_file(state_path_, "{\"next\":" + std::to_string(next_) +
			",\"revision\":" + std::to_string(revision_) +
			",\"settings\":" + kept_.text() +
			",\"devices\":[" + devices + "]}\n"))
		fprintf(stderr, "svilo-service: cannot write %s\n", state_path_.c_str());
}

} // namespace svc
