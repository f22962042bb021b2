/*
 * Wraps parsed JSON trees in shared owners, and runs the core inside the test process while
 * keeping its events in a list. The core hands each event to on_event, which parses it, appends it
 * under the lock and wakes the waiters. A command goes out as text with a fresh id, and its answer
 * is then looked for in that same list, so an event that came early is still found. Waits and
 * event queries share one mutex, and events are not removed once stored.
 */
#include "core_harness.h"

#include "jsonmembers.h"
#include "store.h"
#include "svilo.h"

namespace {

/* The tree's owner of one reference of o (null: none). */
std::shared_ptr<const struct odict> tree_of(struct odict *o)
{
	if (!o)
		return nullptr;
	// The deleter runs once, when the last shared owner goes, so libre's count is touched there
	// and not at each copy.
	return std::shared_ptr<const struct odict>(
		o, [](const struct odict *t) { mem_deref((void *)t); });
}

/* A text of the core that holds more than a stranger's text may (a list
 * of tens of thousands of contacts) is kept as text with its short
 * members only: every event stays in the harness until the test ends. */
constexpr size_t member_max = 1 << 16;

// Wraps the member in braces as an object of its own, so that the strict decoder checks it before
// it is copied into the tree in arg. A member that is too long or does not decode is left out, and
// the others still arrive.
void add_short_member(const struct json_member *m, void *arg)
{
	if (m->value.l > member_max)
		return;
	std::string one = "{" + std::string(m->name.p, m->name.l) + ":" +
			  std::string(m->value.p, m->value.l) + "}";
	struct odict *o = nullptr;
	if (json_decode_strict(&o, 4, one.c_str(), one.size(), 16))
		return;
	const struct odict_entry *e = odict_entry_of(o->lst.head);
	if (e)
		(void)odict_copy_entry((struct odict *)arg, e->key, e);
	mem_deref(o);
}

} // namespace

Json::Json(const std::string &text) : text_(text)
{
	struct odict *o = nullptr;
	if (!json_decode_strict(&o, 32, text.c_str(), text.size(), 16)) {
		o_ = tree_of(o);
		return;
	}
	// Only a text that is well formed but beyond the strict bounds goes on to the member by member
	// reading. A malformed one keeps its text() but stays invalid.
	if (json_judge(text.c_str(), text.size(), 16) == JSON_MALFORMED)
		return;
	if (!odict_alloc(&o, 8) &&
	    !json_members(text.c_str(), text.size(), add_short_member, o))
		o_ = tree_of(o);
	else
		mem_deref(o);
}

Json Json::whole(const std::string &text)
{
	Json j;
	struct odict *o = nullptr;
	j.text_ = text;
	// Decodes with the wider bounds and has no fallback: when this fails the result is invalid,
	// though text() still holds the input.
	if (!json_decode_within(&o, 4, text.c_str(), text.size(), 16,
				&json_state_bounds))
		j.o_ = tree_of(o);
	return j;
}

Json::Json(const struct odict *borrowed)
	: o_(tree_of((struct odict *)mem_ref((void *)borrowed)))
{
}

bool Json::has(const char *key) const
{
	return o_ && odict_lookup(o_.get(), key);
}

std::string Json::str(const char *key) const
{
	const char *s = odict_get_str(o_.get(), key);
	return s ? s : "";
}

int64_t Json::num(const char *key) const
{
	int64_t v = 0;
	(void)odict_get_i64(o_.get(), key, &v);
	return v;
}

double Json::dbl(const char *key) const
{
	double v = 0;
	(void)odict_get_dbl(o_.get(), key, &v);
	return v;
}

bool Json::boolean(const char *key) const
{
	bool v = false;
	(void)odict_get_bool(o_.get(), key, &v);
	return v;
}

Json Json::obj(const char *key) const
{
	const struct odict_entry *e = o_ ? odict_lookup(o_.get(), key) : nullptr;
	if (!e || (e->type != ODICT_OBJECT && e->type != ODICT_ARRAY))
		return Json();
	Json member;
	// This shares ownership of the whole tree while pointing at the nested part, so a member stays
	// usable after its parent Json is dropped. It also means that a small member keeps the whole
	// tree in memory.
	member.o_ = std::shared_ptr<const struct odict>(o_, e->u.odict);
	return member;
}

size_t Json::count() const
{
	return o_ ? odict_count(o_.get(), false) : 0;
}

std::vector<std::string> Json::keys() const
{
	std::vector<std::string> out;
	for (struct le *le = o_ ? o_->lst.head : nullptr; le; le = le->next)
		out.emplace_back(odict_entry_of(le)->key);
	return out;
}

enum odict_type Json::type(const char *key) const
{
	const struct odict_entry *e = o_ ? odict_lookup(o_.get(), key) : nullptr;
	// An absent key and a JSON null both give ODICT_NULL; has() tells them apart.
	return e ? e->type : ODICT_NULL;
}

CoreHarness::~CoreHarness()
{
	stop();
}

void CoreHarness::on_event(const char *json, void *arg)
{
	auto *h = static_cast<CoreHarness *>(arg);
	// Parsing happens before the lock is taken, so a large event does not hold up threads that
	// read the list.
	Json ev{std::string(json)};
	{
		std::lock_guard<std::mutex> lk(h->lock_);
		h->events_.push_back(ev);
	}
	h->cond_.notify_all();
}

int CoreHarness::start(const std::string &options)
{
	int err = svilo_start(options.c_str(), on_event, this);
	// Remembered only on success, so that stop() and the destructor do not stop a core that never
	// started.
	started_ = (err == 0);
	return err;
}

void CoreHarness::stop()
{
	if (started_)
		svilo_stop();
	started_ = false;
}

int CoreHarness::send(const std::string &text)
{
	return svilo_command(text.c_str());
}

Json CoreHarness::command(const std::string &name, const std::string &args,
			  std::chrono::milliseconds timeout)
{
	const uint64_t id = next_id_++;
	std::string text = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" +
			   name + "\"";
	if (!args.empty())
		text += "," + args;
	text += "}";
	if (send(text))
		return Json();
	// The search starts at the first event, since the result may have come before this wait began.
	// Ids are not reused within a harness, so an older result can't match.
	return wait_for([id](const Json &ev) {
		return ev.str("ev") == "result" && ev.num("id") == (int64_t)id;
	}, timeout);
}

Json wait_in(std::unique_lock<std::mutex> &lk, std::condition_variable &cond,
	     const std::deque<Json> &events,
	     const std::function<bool(const Json &)> &pred,
	     std::chrono::steady_clock::time_point deadline, size_t from)
{
	// The index survives each wait, so an event is judged once. The predicate runs with the lock
	// held and must not call harness methods that take it, such as event_count().
	size_t i = from;
	for (;;) {
		for (; i < events.size(); i++)
			if (pred(events[i]))
				return events[i];
		// A timeout ends the search only when nothing was added meanwhile; an event that came
		// right at the deadline still gets its turn.
		if (cond.wait_until(lk, deadline) == std::cv_status::timeout &&
		    i == events.size())
			return Json();
	}
}

Json CoreHarness::wait_for(const std::function<bool(const Json &)> &pred,
			   std::chrono::milliseconds timeout, size_t from)
{
	std::unique_lock<std::mutex> lk(lock_);
	return wait_in(lk, cond_, events_, pred, clock::now() + timeout, from);
}

Json CoreHarness::wait_event(const std::string &ev,
			     std::chrono::milliseconds timeout, size_t from)
{
	return wait_for([&ev](const Json &e) { return e.str("ev") == ev; },
			timeout, from);
}

std::vector<Json> CoreHarness::events() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return std::vector<Json>(events_.begin(), events_.end());
}

std::vector<Json> CoreHarness::events_named(const std::string &ev) const
{
	std::vector<Json> out;
	std::lock_guard<std::mutex> lk(lock_);
	for (const auto &e : events_)
		if (e.str("ev") == ev)
			out.push_back(e);
	return out;
}

size_t CoreHarness::event_count() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return events_.size();
}
