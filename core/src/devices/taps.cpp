// Audio tap fan-out: one engine tap table, three users in slot order.
// The hooks take no lock: each user guards its own data, and registration
// changes happen on the core thread at start and stop only.
#include "devices/taps.h"

#include <atomic>

namespace {

/* The users; written on the core thread, read by every audio thread. */
std::atomic<const tap_user *> users[TAP_SLOTS];

/* Per audio object: the states the users made, by slot. */
struct fanout {
	void *st[TAP_SLOTS];
};

void fanout_destructor(void *arg)
{
	struct fanout *fo = (struct fanout *)arg;
	for (void *&st : fo->st)
		st = mem_deref(st);
}

const tap_user *user_of(unsigned slot)
{
	return users[slot].load(std::memory_order_acquire);
}

int fan_alloc(void **statep, struct audio *au, void *arg)
{
	(void)arg;
	struct fanout *fo = (struct fanout *)mem_zalloc(sizeof(*fo),
							fanout_destructor);
	if (!fo)
		return ENOMEM;

	bool any = false;
	for (unsigned i = 0; i < TAP_SLOTS; i++) {
		const tap_user *u = user_of(i);
		if (!u || !u->alloc)
			continue;
		if (u->alloc(&fo->st[i], au, u->arg))
			fo->st[i] = mem_deref(fo->st[i]);
		any |= fo->st[i] != nullptr;
	}

	if (any)
		*statep = fo;
	else
		mem_deref(fo);
	return 0;
}

/* Calls op of every registered user that has a state for this call. */
template <class Op, class... Args>
void fan(void *state, Op tap_user::*op, Args... args)
{
	const struct fanout *fo = (const struct fanout *)state;
	for (unsigned i = 0; i < TAP_SLOTS; i++) {
		if (!fo->st[i])
			continue;
		const tap_user *u = user_of(i);
		if (u && u->*op)
			(u->*op)(fo->st[i], args...);
	}
}

void fan_rtp_recv(void *state, const struct rtp_header *hdr,
		  const uint8_t *payload, size_t len)
{
	fan(state, &tap_user::rtp_recv, hdr, payload, len);
}

void fan_rtp_send(void *state, uint8_t pt, uint32_t ts, bool marker,
		  const uint8_t *payload, size_t len)
{
	fan(state, &tap_user::rtp_send, pt, ts, marker, payload, len);
}

void fan_rtcp_recv(void *state, const struct rtcp_msg *msg)
{
	fan(state, &tap_user::rtcp_recv, msg);
}

void fan_play_frame(void *state, const struct auframe *af)
{
	fan(state, &tap_user::play_frame, af);
}

void fan_capture_frame(void *state, const struct auframe *af, bool processed)
{
	fan(state, &tap_user::capture_frame, af, processed);
}

const struct audio_tap fan_table = {
	fan_alloc, fan_rtp_recv, fan_rtp_send, fan_rtcp_recv, fan_play_frame,
	fan_capture_frame, nullptr,
};

} // namespace

void taps_register(unsigned slot, const tap_user *user)
{
	if (slot >= TAP_SLOTS)
		return;
	users[slot].store(user, std::memory_order_release);

	bool any = false;
	for (unsigned i = 0; i < TAP_SLOTS; i++)
		any |= user_of(i) != nullptr;
	audio_set_tap(any ? &fan_table : nullptr);
}

void *taps_state(const struct audio *au, unsigned slot)
{
	if (!au || slot >= TAP_SLOTS)
		return nullptr;
	const struct fanout *fo = (const struct fanout *)audio_tap_state(au);
	return fo ? fo->st[slot] : nullptr;
}

const struct audio_tap *taps_table(void)
{
	return &fan_table;
}
