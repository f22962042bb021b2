// "sms.state" and "sms.changed" ask the interface to read the mailboxes or
// the conversations again. A channel that announces thousands of
// conversations, or hundreds of channels that connect, must not make as
// many events (each one a re-read of every list by the interface): a note
// asked for goes out from the loop, once for all the changes asked for
// meanwhile, and at most once every SMS_NOTE_GAP_MS; notes of both kinds
// go out in the order they were first asked for.
#include "events.h"
#include "services/clock.h"
#include "services/sms/sms_int.h"

namespace {

enum note {
	NOTE_STATE,
	NOTE_CHANGED,
	NOTE_KINDS,
};

struct notes {
	enum note due[NOTE_KINDS];   /* in the order asked for */
	unsigned ndue;
	uint64_t last_ms;            /* the last time notes went out */
	bool sent;                   /* notes went out at least once */
	struct tmr tmr;
};

struct notes notes;

void send_state(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "sms.state"))
		return;
	if (!sms_state_encode(ev))
		core_event_send(ev);
	else
		mem_deref(ev);
}

void send_changed(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "sms.changed"))
		return;
	if (!odict_add_int(ev, "unread", sms_unread_total()))
		core_event_send(ev);
	else
		mem_deref(ev);
}

void flush_h(void *arg)
{
	(void)arg;
	sms_notes_flush();
}

void ask(enum note n)
{
	for (unsigned i = 0; i < notes.ndue; i++)
		if (notes.due[i] == n)
			return;
	notes.due[notes.ndue++] = n;
	if (tmr_isrunning(&notes.tmr))
		return;
	const uint64_t since = svc_mono_ms() - notes.last_ms;
	const uint64_t wait = notes.sent && since < SMS_NOTE_GAP_MS
			      ? SMS_NOTE_GAP_MS - since : 0;
	svc_tmr_start(&notes.tmr, "sms.notes", wait, flush_h, nullptr);
}

} // namespace

void sms_emit_state(void)
{
	ask(NOTE_STATE);
}

void sms_emit_changed(void)
{
	ask(NOTE_CHANGED);
}

void sms_notes_flush(void)
{
	tmr_cancel(&notes.tmr);
	const unsigned n = notes.ndue;
	notes.ndue = 0;
	for (unsigned i = 0; i < n; i++) {
		if (notes.due[i] == NOTE_STATE)
			send_state();
		else
			send_changed();
	}
	if (n) {
		notes.last_ms = svc_mono_ms();
		notes.sent = true;
	}
}

void sms_notes_cancel(void)
{
	tmr_cancel(&notes.tmr);
	notes.ndue = 0;
}
