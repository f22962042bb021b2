// A long text printed a slice at a time: a year's contacts print to
// megabytes, and the core thread that prints them also receives the
// calls' audio. What is printed is taken whole when the printing starts,
// as references to the texts and objects (which the store never changes
// in place, it replaces them), and printed across turns of the loop, a
// bounded part of it in each.
#include "log.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "svassert.h"

#include <cstring>

namespace {

enum {
	/* Bytes printed in one turn at most: a millisecond or two of the
	 * core thread; and those printed however long the turn has lasted,
	 * so that a short text always prints at once. */
	SLICE = 256 << 10,
	SHORT = 16 << 10,
};

void unref(struct contacts_piece &p)
{
	p.a = mem_deref(p.a);
	p.b = mem_deref(p.b);
}

int piece_print(struct re_printf *pf, const struct contacts_piece &p)
{
	int err = p.comma ? re_hprintf(pf, ",") : 0;
	if (err)
		return err;
	switch (p.kind) {
	case contacts_piece::TEXT:
	case contacts_piece::RECORD:
		return re_hprintf(pf, "%s", (const char *)p.a);
	case contacts_piece::NAMED:
		return contacts_named_print(pf, (const char *)p.a,
					    (const char *)p.b);
	case contacts_piece::CHANGE:
		return contacts_change_print(pf, (const struct odict *)p.a,
					     (const struct odict *)p.b);
	case contacts_piece::OBJECT:
		return json_encode_strict(pf, (const struct odict *)p.a);
	}
	return EINVAL;
}

void finish(struct contacts_printing &p, int err)
{
	struct mbuf *mb = p.mb;
	contacts_printed_h *h = p.h;
	void *arg = p.arg;
	p.mb = nullptr;
	contacts_printing_stop(p);
	h(err ? nullptr : mb, err, arg);
	mem_deref(mb);
}

/* Prints pieces until a slice is printed; true once all are (or one
 * failed: then finished with its error). */
bool print_slice(struct contacts_printing &p)
{
	const size_t from = p.mb->end;
	const contacts_turn turn = contacts_turn_begin();
	struct re_printf pf = {contacts_mbuf_print, p.mb};
	int err = 0;
	while (!err && p.at < p.pieces.size() && p.mb->end - from < SLICE &&
	       (p.mb->end - from < SHORT || !contacts_turn_over(turn))) {
		err = piece_print(&pf, p.pieces[p.at]);
		unref(p.pieces[p.at++]);
	}
	if (err) {
		_warning("contacts: a text of %zu parts not printed (%m)\n",
			 p.pieces.size(), err);
		finish(p, err);
		return true;
	}
	if (p.at < p.pieces.size())
		return false;
	finish(p, 0);
	return true;
}

void next_slice(void *arg)
{
	struct contacts_printing &p = *(struct contacts_printing *)arg;
	if (!print_slice(p))
		/* The next slice in the next turn: a timer due at once would
		 * run again before the loop reads its sockets. */
		svc_tmr_start(&p.tmr, p.name, 1, next_slice, &p);
}

} // namespace

int contacts_mbuf_print(const char *p, size_t size, void *arg)
{
	return mbuf_write_mem((struct mbuf *)arg, (const uint8_t *)p, size);
}

int contacts_printing_add(struct contacts_printing &p,
			  enum contacts_piece::kind kind, bool comma,
			  const void *a, const void *b)
{
	try {
		p.pieces.push_back({kind, comma, mem_ref((void *)a),
				    mem_ref((void *)b)});
	}
	catch (...) {
		return ENOMEM;
	}
	return 0;
}

int contacts_printing_reserve(struct contacts_printing &p, size_t n)
{
	try {
		p.pieces.reserve(n);
	}
	catch (...) {
		return ENOMEM;
	}
	return 0;
}

int contacts_printing_text(struct contacts_printing &p, const char *fmt, ...)
{
	char *text = nullptr;
	va_list ap;
	va_start(ap, fmt);
	int err = re_vsdprintf(&text, fmt, ap);
	va_end(ap);
	if (!err)
		err = contacts_printing_add(p, contacts_piece::TEXT, false, text,
					    nullptr);
	mem_deref(text);
	return err;
}

int contacts_printing_print(struct re_printf *pf, void *printing)
{
	const struct contacts_printing &p =
		*(const struct contacts_printing *)printing;
	int err = 0;
	for (size_t i = 0; !err && i < p.pieces.size(); i++)
		err = piece_print(pf, p.pieces[i]);
	return err;
}

void contacts_printing_start(struct contacts_printing &p, size_t size_hint,
			     contacts_printed_h *h, void *arg)
{
	SV_ASSERT(h && !p.mb);
	p.h = h;
	p.arg = arg;
	p.at = 0;
	p.mb = mbuf_alloc(size_hint ? size_hint : 256);
	if (!p.mb) {
		finish(p, ENOMEM);
		return;
	}
	next_slice(&p);
}

bool contacts_printing_busy(const struct contacts_printing &p)
{
	return p.mb != nullptr;
}

void contacts_printing_stop(struct contacts_printing &p)
{
	tmr_cancel(&p.tmr);
	for (struct contacts_piece &piece : p.pieces)
		unref(piece);
	p.pieces.clear();
	p.pieces.shrink_to_fit();
	p.at = 0;
	p.mb = (struct mbuf *)mem_deref(p.mb);
}
