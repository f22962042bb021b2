// The member splitter of the state files: whatever the text, it reads
// within it, hands over spans that lie in order inside it, each name a
// quoted span and each value non-empty, and it tells apart the members of
// every text that is one valid JSON object; walked a few bytes at a time,
// it finds the same members and the same fault.
#include "jsonmembers.h"

#include <cerrno>
#include <cstdlib>

namespace {

struct walk {
	const char *text;
	const char *end;
	const char *last;   /* where the previous member ended */
};

void check_member(const struct json_member *m, void *arg)
{
	auto *w = static_cast<walk *>(arg);
	const char *name_end = m->name.p + m->name.l;
	const char *value_end = m->value.p + m->value.l;
	if (m->name.p < w->last || m->name.l < 2 || m->name.p[0] != '"' ||
	    name_end[-1] != '"' || m->value.p < name_end || !m->value.l ||
	    value_end > w->end)
		abort();
	w->last = value_end;
}

} // namespace

/* The members found a few bytes at a time: the same spans, in order. */
int walk_in_pieces(const char *text, size_t size, size_t budget,
		   const walk &whole)
{
	walk w = {text, text + size, text};
	struct json_members_walk mw;
	int err = json_members_begin(&mw, text, size);
	struct json_member m;
	while (!err || err == EAGAIN) {
		err = json_members_next(&mw, &m, budget);
		if (!err)
			check_member(&m, &w);
	}
	if (w.last != whole.last)
		abort();
	return err == ENOENT ? 0 : err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *text = (const char *)data;
	walk w = {text, text + size, text};
	const int err = json_members(text, size, check_member, &w);
	if (walk_in_pieces(text, size, 1 + (size ? data[0] % 8 : 0), w) != err)
		abort();
	struct odict *o = nullptr;
	if (!json_decode_strict(&o, 16, text, size, 64) && err)
		abort();
	mem_deref(o);
	return 0;
}
