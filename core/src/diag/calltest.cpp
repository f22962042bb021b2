// The test call: a timed call to an echo service that reports the call's
// quality figures every second and ends with one "diag.result". Unless
// the user's voice is asked for, the call's microphone is a 1 kHz tone.
#include "diag/diagtests.h"

#include "account.h"
#include "aucodec.h"
#include "audio.h"
#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "stream.h"
#include "ua.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t TICK_MS = 1000;
constexpr uint32_t SECONDS_DEFAULT = 10;
constexpr int64_t SECONDS_MIN = 3;
constexpr int64_t SECONDS_MAX = 60;
constexpr size_t CODEC_MAX = 31;

struct test_call {
	char call_id[128];     /* empty: no test runs */
	/* The last test's call, kept after its end so that its closing
	 * events are still marked; dialling: its first events come while
	 * it is being placed. */
	char own_id[128];
	bool dialling;
	char tag[24];
	uint32_t seconds;
	bool voice;
	uint64_t established_ms;
	struct tmr tmr;
};

test_call tc;
struct svi_cmd_reg cmd_reg;

struct call *the_call(void)
{
	return tc.call_id[0] ? uag_call_find(tc.call_id) : nullptr;
}

/* The round trip in ms: the peer's RTCP reports tell it, or, from an echo
 * that sends our own packets back, the time they take to come back.
 * false when neither did. */
bool round_trip(const struct stream *strm, double *rtt)
{
	const struct rtcp_stats *st = stream_rtcp_stats(strm);
	uint32_t echo_ms;
	if (st && st->rtt) {
		*rtt = st->rtt / 1000.0;
		return true;
	}
	if (stream_echo_rtt(strm, &echo_ms)) {
		*rtt = echo_ms;
		return true;
	}
	return false;
}

/* The call's quality figures; nothing without a media stream. Only what
 * was measured is given: the jitter once packets came back, the round
 * trip once something told it. A score without a round trip counts none
 * (the event then has no "rtt_ms"). */
int figures_add(struct odict *o, const struct call *call)
{
	const struct audio *au = call ? call_audio(call) : nullptr;
	const struct stream *strm = au ? audio_strm(au) : nullptr;
	if (!strm)
		return 0;

	const uint32_t nr = stream_metric_get_rx_n_packets(strm);
	const uint32_t ns = stream_metric_get_tx_n_packets(strm);
	const double rx_loss = stream_rx_loss_pct(strm);
	double tx_loss = 0, rtt = 0;
	const struct rtcp_stats *st = stream_rtcp_stats(strm);
	if (st && st->tx.lost >= 1 && ns >= 1)
		tx_loss = st->tx.lost * 100.0 / ns;
	const bool rtt_known = round_trip(strm, &rtt);
	const double jitter = stream_rx_jitter_us(strm) / 1000.0;
	const double loss = std::max(rx_loss, tx_loss);
	const struct aucodec *ac = audio_codec(au, true);
	char codec[CODEC_MAX + 1] = "";
	if (ac)
		str_ncpy(codec, ac->name, sizeof(codec));
	double r = 0;
	const double mos = diag_mos(codec, &r, rtt, jitter, loss);

	int err = odict_add_int(o, "seconds", (int64_t)((mono_ms() -
						   tc.established_ms) / 1000));
	err |= odict_add_str(o, "codec", codec);
	err |= odict_add_int(o, "rx_packets", nr);
	err |= odict_add_dbl(o, "loss_pct", diag_round(loss, 10));
	if (nr)
		err |= odict_add_dbl(o, "jitter_ms", diag_round(jitter, 10));
	if (rtt_known)
		err |= odict_add_int(o, "rtt_ms", (int64_t)(rtt + 0.5));
	err |= odict_add_dbl(o, "mos", diag_round(mos, 100));
	err |= odict_add_dbl(o, "r", diag_round(r, 10));
	err |= odict_add_str(o, "verdict", diag_verdict(mos));
	return err;
}

void progress_send(const char *phase, const struct call *call)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "diag.call_test"))
		return;
	int err = odict_add_str(ev, "tag", tc.tag);
	err |= odict_add_str(ev, "phase", phase);
	err |= figures_add(ev, call);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

struct odict *result_alloc(bool ok)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "diag.result"))
		return nullptr;
	int err = odict_add_str(ev, "test", "call_test");
	err |= odict_add_str(ev, "tag", tc.tag);
	err |= odict_add_bool(ev, "ok", ok);
	return err ? (struct odict *)mem_deref(ev) : ev;
}

void forget(void)
{
	tmr_cancel(&tc.tmr);
	tc.call_id[0] = '\0';
}

/* The end of a test that ran its length or was stopped. */
void test_end(void)
{
	struct call *call = the_call();
	tmr_cancel(&tc.tmr);
	struct odict *ev = result_alloc(true);
	if (ev && (odict_add_str(ev, "phase", "done") ||
		   figures_add(ev, call)))
		ev = (struct odict *)mem_deref(ev);
	if (ev)
		core_event_send(ev);

	/* Forgotten first: its closing event is no longer the test's. */
	char id[sizeof(tc.call_id)];
	str_ncpy(id, tc.call_id, sizeof(id));
	forget();
	if (call) {
		endtone_local(id);
		ua_hangup(call_get_ua(call), call, 0, nullptr);
	}
}

void tick(void *arg)
{
	struct call *call = the_call();
	if (!call)
		return;
	if ((mono_ms() - tc.established_ms) / 1000 < tc.seconds) {
		progress_send("running", call);
		tmr_start(&tc.tmr, TICK_MS, tick, nullptr);
		return;
	}
	test_end();
}

} // namespace

bool calltest_owns(const struct call *call)
{
	return call && (tc.dialling || (tc.own_id[0] &&
					!str_cmp(call_id(call), tc.own_id)));
}

namespace {

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct call *call = bevent_get_call(event);
	if (!call || !tc.call_id[0] || str_cmp(call_id(call), tc.call_id))
		return;

	if (ev == BEVENT_CALL_ESTABLISHED) {
		if (!tc.voice)
			(void)audio_set_source(call_audio(call), "ausine", "1000");
		tc.established_ms = mono_ms();
		progress_send("running", call);
		tmr_start(&tc.tmr, TICK_MS, tick, nullptr);
	}
	else if (ev == BEVENT_CALL_CLOSED) {
		struct odict *ev_out = result_alloc(false);
		const char *text = bevent_get_text(event);
		int err = ev_out ? odict_add_str(ev_out, "error", "call_failed")
				 : ENOMEM;
		err |= ev_out ? odict_add_int(ev_out, "code", call_scode(call))
			      : 0;
		if (ev_out && str_isset(text))
			err |= odict_add_str(ev_out, "message", text);
		if (ev_out && err)
			ev_out = (struct odict *)mem_deref(ev_out);
		forget();
		if (ev_out)
			core_event_send(ev_out);
	}
}

int cmd_call_test(const struct odict *args, struct odict **data,
		  const char **error)
{
	struct ua *ua = account_ua(odict_get_str(args, "account"));
	if (!ua) {
		*error = "no_account";
		return ENOENT;
	}
	const char *to = odict_get_str(args, "to");
	if (!call_target_ok(to)) {
		*error = "invalid";
		return EINVAL;
	}
	if (tc.call_id[0]) {
		*error = "busy";
		return EBUSY;
	}
	int64_t seconds = SECONDS_DEFAULT;
	(void)odict_get_i64(args, "seconds", &seconds);
	bool voice = false;
	(void)odict_get_bool(args, "voice", &voice);

	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, to);
	int err = account_uri_complete_strdup(ua_account(ua), &uri, &dial);
	if (err)
		return err;

	char tag[sizeof(tc.tag)];
	diag_tag_next(tag, sizeof(tag));
	struct odict *reply = nullptr;
	struct call *call = nullptr;
	err = odict_alloc(&reply, 4);
	err |= odict_add_str(reply, "tag", tag);
	if (!err) {
		tc.dialling = true;
		err = ua_connect(ua, &call, nullptr, uri, VIDMODE_OFF);
		tc.dialling = false;
	}
	mem_deref(uri);
	if (!err)
		err = odict_add_str(reply, "call", call_id(call));
	if (err) {
		mem_deref(reply);
		return err;
	}

	str_ncpy(tc.call_id, call_id(call), sizeof(tc.call_id));
	str_ncpy(tc.own_id, tc.call_id, sizeof(tc.own_id));
	str_ncpy(tc.tag, tag, sizeof(tc.tag));
	tc.seconds = calltest_seconds(seconds);
	tc.voice = voice;
	tc.established_ms = mono_ms();
	endtone_local(tc.call_id);
	*data = reply;
	progress_send("calling", nullptr);
	return 0;
}

int cmd_call_test_stop(const struct odict *args, struct odict **data,
		       const char **error)
{
	if (!tc.call_id[0]) {
		*error = "not_running";
		return EINVAL;
	}
	test_end();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"diag.call_test", cmd_call_test},
	{"diag.call_test_stop", cmd_call_test_stop},
};

} // namespace

uint32_t calltest_seconds(int64_t asked)
{
	return (uint32_t)std::clamp(asked, SECONDS_MIN, SECONDS_MAX);
}

int calltest_init(void)
{
	tmr_init(&tc.tmr);
	tc.call_id[0] = '\0';
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void calltest_close(void)
{
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	forget();
}
