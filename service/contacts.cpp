// The contacts API of the local service.
#include "contacts.h"

#include "json_text.h"

#include <algorithm>
#include <re.h>

namespace svc {

namespace {

// Prints the dictionary through re's %H handler into text that re allocates, copied here before
// mem_deref releases it. Gives "{}" when printing fails.
std::string encode(const struct odict *o)
{
	char *text = nullptr;
	if (re_sdprintf(&text, "%H", json_encode_odict, o))
		return "{}";
	std::string out = text;
	mem_deref(text);
	return out;
}

// Null when key is missing or holds something other than an object. The result belongs to o and
// ends with it.
const struct odict *obj_member(const struct odict *o, const char *key)
{
	const struct odict_entry *e = odict_lookup(o, key);
	return e && e->type == ODICT_OBJECT ? e->u.odict : nullptr;
}

std::string text_member(const struct odict *o, const char *key)
{
	const char *s = odict_string(o, key);
	return s ? s : "";
}

} // namespace

void Contacts::install(RouteTable &routes)
{
	routes.on("POST", "/v1/contacts/changes",
		  [this](const Request &r) { return changes(r); });
	routes.on("GET", "/v1/contacts",
		  [this](const Request &r) { return fetch(r); });
}

void Contacts::set_books(const std::string &json_array)
{
	std::lock_guard<std::mutex> g(lock_);
	books_ = json_array;
	// The old flags go first, so after text that doesn't parse only the personal and device books,
	// and changes naming no book, stay writable.
	writable_.clear();
	// Wrapped in an object so that one lookup of "b" gives the array together with a type to
	// check.
	const std::string wrapped = "{\"b\":" + json_array + "}";
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 8, wrapped.data(), wrapped.size(), 8))
		return;
	const struct odict_entry *arr = odict_lookup(o, "b");
	for (struct le *le = arr && arr->type == ODICT_ARRAY
		     ? list_head(&arr->u.odict->lst) : nullptr;
	     le; le = le->next) {
		const struct odict_entry *e = (const struct odict_entry *)le->data;
		if (e->type != ODICT_OBJECT)
			continue;
		const char *id = odict_string(e->u.odict, "id");
		const struct odict_entry *w = odict_lookup(e->u.odict,
							   "writable");
		// A book without a boolean "writable" counts as read-only; one without an id is passed
		// over.
		if (id)
			writable_[id] = w && w->type == ODICT_BOOL &&
					w->u.boolean;
	}
	mem_deref(o);
}

void Contacts::add(const std::string &json_object)
{
	std::lock_guard<std::mutex> g(lock_);
	put(jget(json_object, "id"), json_object);
}

void Contacts::generate(size_t n, size_t note_bytes)
{
	// Built and quoted once, as all n contacts share it. They are appended directly rather than
	// through put(), which would search the whole list for each one.
	const std::string note = jstr(std::string(note_bytes, 'n'));
	std::lock_guard<std::mutex> g(lock_);
	held_.reserve(held_.size() + n);
	for (size_t i = 1; i <= n; i++) {
		const std::string k = std::to_string(i);
		const std::string id = "g" + k, phone = "p_g" + k;
		// Pads to seven digits: for 12, "00000012" is cut to its last seven, "0000012", giving
		// "+15140000012".
		std::string number = "000000" + k;
		number = "+1514" + number.substr(number.size() - 7);
		held_.push_back({id,
				 "{\"id\":" + jstr(id) + ",\"book\":\"personal\","
				 "\"first_name\":\"Person\",\"last_name\":" +
				 jstr("Number " + k) + ",\"phones\":[{\"id\":" + jstr(phone) +
				 ",\"type\":\"work\",\"number\":" + jstr(number) +
				 "}],\"primary_phone\":" + jstr(phone) + ",\"note\":" + note + "}",
				 ++seq_});
	}
}

void Contacts::add_overlay(const std::string &json_object)
{
	struct odict *o = nullptr;
	if (json_decode_odict(&o, 8, json_object.data(), json_object.size(), 8))
		return;
	std::lock_guard<std::mutex> g(lock_);
	// put_overlay() copies what it keeps, so o can be released right after it.
	put_overlay(o);
	mem_deref(o);
}

void Contacts::set_placements(const std::string &json_array)
{
	std::lock_guard<std::mutex> g(lock_);
	// The seq of its own lets fetch() send the placements only to a client whose since is older.
	placements_ = {json_array, ++seq_};
}

void Contacts::set_capabilities(const std::string &json_object)
{
	std::lock_guard<std::mutex> g(lock_);
	capabilities_ = {json_object, ++seq_};
}

// Call with lock_ held. Scope, contact and phone together are the key, and a missing phone_id
// reads as "", which is a key value like the others.
void Contacts::put_overlay(const struct odict *o)
{
	const std::string scope = text_member(o, "scope");
	const std::string contact = text_member(o, "contact_id");
	const std::string phone = text_member(o, "phone_id");
	auto it = std::find_if(overlays_.begin(), overlays_.end(),
			       [&](const Overlay &ov) {
		return ov.scope == scope && ov.contact == contact &&
		       ov.phone == phone;
	});
	if (it == overlays_.end())
		it = overlays_.insert(overlays_.end(),
				      {scope, contact, phone, {}, 0});
	const struct odict *attrs = obj_member(o, "attrs");
	for (struct le *le = attrs ? list_head(&attrs->lst) : nullptr; le;
	     le = le->next) {
		// Stored attrs {a:1, b:2} merged with {b:null, c:3} become {a:1, c:3}; names not mentioned
		// keep their value.
		const struct odict_entry *a = (const struct odict_entry *)le->data;
		if (a->type == ODICT_INT)
			it->attrs[a->key] = a->u.integer;
		else
			it->attrs.erase(a->key);
	}
	it->seq = ++seq_;
}

std::string Contacts::overlays_since(uint64_t since) const
{
	std::string list;
	for (const Overlay &ov : overlays_) {
		if (ov.seq <= since)
			continue;
		// An overlay whose attrs were all removed still goes out, with empty attrs, which shows
		// the client that they are gone.
		std::string attrs;
		for (const auto &a : ov.attrs)
			attrs += std::string(attrs.empty() ? "" : ",") +
				 jstr(a.first) + ":" + std::to_string(a.second);
		list += std::string(list.empty() ? "" : ",") +
			"{\"scope\":" + jstr(ov.scope) + ",\"contact_id\":" +
			jstr(ov.contact) +
			(ov.phone.empty() ? "" : ",\"phone_id\":" + jstr(ov.phone)) +
			",\"attrs\":{" + attrs + "},\"seq\":" +
			std::to_string(ov.seq) + "}";
	}
	return list;
}

void Contacts::set_page(size_t n)
{
	std::lock_guard<std::mutex> g(lock_);
	page_ = n;
}

size_t Contacts::count() const
{
	std::lock_guard<std::mutex> g(lock_);
	return held_.size();
}

// Call with lock_ held. Apart from the built-in names below, a book that the last set_books()
// didn't list is read-only.
bool Contacts::writable(const std::string &book) const
{
	if (book.empty() || book == "personal" || book == "device")
		return true;
	auto it = writable_.find(book);
	return it != writable_.end() && it->second;
}

// Call with lock_ held. A contact already held is replaced in its place under the new seq; any
// other is added at the end.
void Contacts::put(const std::string &id, const std::string &json)
{
	seq_++;
	for (Held &h : held_) {
		if (h.id == id) {
			h.json = json;
			h.seq = seq_;
			return;
		}
	}
	held_.push_back({id, json, seq_});
}

Response Contacts::changes(const Request &r)
{
	struct odict *o = nullptr;
	// Decoded before lock_ is taken; a body that doesn't parse changes nothing.
	if (json_decode_odict(&o, 16, r.body.data(), r.body.size(), 16))
		return RouteTable::error(400, "invalid");
	std::lock_guard<std::mutex> g(lock_);
	std::string accepted, rejected;
	const struct odict_entry *arr = odict_lookup(o, "changes");
	for (struct le *le = arr && arr->type == ODICT_ARRAY
		     ? list_head(&arr->u.odict->lst) : nullptr;
	     le; le = le->next) {
		const struct odict_entry *e = (const struct odict_entry *)le->data;
		if (e->type != ODICT_OBJECT)
			continue;
		const struct odict *c = e->u.odict;
		const std::string op = odict_string(c, "op") ? odict_string(c, "op") : "";
		const struct odict *contact = obj_member(c, "contact");
		// A change that carries a contact takes id and book from it, the others from the change
		// itself.
		const char *idp = contact ? odict_string(contact, "id")
					  : odict_string(c, "id");
		const char *bookp = contact ? odict_string(contact, "book")
					    : odict_string(c, "book");
		const std::string id = idp ? idp : "";
		// Each change is judged alone: a rejected one neither stops the rest nor undoes those
		// before it.
		if (!writable(bookp ? bookp : "")) {
			rejected += std::string(rejected.empty() ? "" : ",") +
				    "{\"id\":" + jstr(id) +
				    ",\"code\":\"read_only\"}";
			continue;
		}
		if (op == "create" && contact)
			put(id, encode(contact));
		else if (op == "overlay" && obj_member(c, "overlay"))
			put_overlay(obj_member(c, "overlay"));
		else if (op == "delete")
			held_.erase(std::remove_if(held_.begin(), held_.end(),
				[&](const Held &h) { return h.id == id; }),
				held_.end());
		accepted += std::string(accepted.empty() ? "" : ",") +
			    "{\"id\":" + jstr(id) + "}";
	}
	// The loop's pointers lead into o, so it is released only here.
	mem_deref(o);
	return RouteTable::json(200, "{\"accepted\":[" + accepted +
				"],\"rejected\":[" + rejected + "]}");
}

Response Contacts::fetch(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	// The leading "0" makes a missing since read as 0, which asks for everything; "42" becomes
	// "042" and still reads as decimal 42.
	const uint64_t since = std::stoull("0" + r.param("since"));
	std::string list;
	size_t n = 0;
	uint64_t last = since;
	bool more = false;
	for (const Held &h : held_) {
		if (h.seq <= since)
			continue;
		// more is set only on meeting a further changed contact: with a page of 2 and exactly two
		// changes, the reply is already complete.
		if (page_ && n == page_) {
			more = true;
			break;
		}
		list += std::string(n++ ? "," : "") + h.json;
		last = h.seq > last ? h.seq : last;
	}
	/* Every page carries what changed since its request's seq: a page
	 * moves seq on by its contacts only. */
	std::string rest = ",\"overlays\":[" + overlays_since(since) + "]";
	if (!placements_.json.empty() && placements_.seq > since)
		rest += ",\"placements\":" + placements_.json;
	if (!capabilities_.json.empty() && capabilities_.seq > since)
		rest += ",\"capabilities\":" + capabilities_.json;
	// A partial page returns the highest seq it reached, a complete reply the current one. With
	// five contacts added as seq 1 to 5 and pages of 2, requests since 0, 2 and 4 get seq 2, 4 and
	// 5.
	return RouteTable::json(200, std::string("{\"full\":") +
				(since ? "false" : "true") +
				",\"more\":" + (more ? "true" : "false") +
				",\"seq\":" + std::to_string(more ? last : seq_) +
				",\"contacts\":[" + list + "],\"books\":" +
				books_ + rest + "}");
}

} // namespace svc
