// The live channels: one WebSocket per mailbox, opened with a ticket of
// the SMS API, reopened with back-off (1 s doubling to 60 s) after a loss,
// and closed politely at the core's orderly stop. An established channel
// starts the back-off over, so that the next loss waits a second again;
// one the server breaks with a frame the client must refuse keeps the
// back-off it was opened with, so it is tried again no faster than one
// the server refuses outright. At most
// sms_channels_bound() mailboxes, the first ones listed, have a channel:
// each takes a descriptor of the core's loop, which SIP, RTP and the
// other clients need too.
#include "core.h"
#include "log.h"
#include "services/clock.h"
#include "services/iam/iam.h"
#include "services/net/backoff.h"
#include "services/net/failcause.h"
#include "services/net/urlpath.h"
#include "services/net/websock.h"
#include "services/sms/sms_int.h"
#include "store.h"

#include <cstring>

extern "C" const char *svilo_version(void);

namespace {

constexpr uint32_t BACKOFF_FIRST_S = 1;
constexpr uint32_t BACKOFF_MAX_S = 60;
constexpr uint32_t KEEPALIVE_S = 25;
constexpr uint64_t REFETCH_MS = 1000;
/* A channel for every four descriptors at most. */
constexpr int FDS_PER_CHANNEL = 4;

void open_channel(struct sms_mailbox *mb);

void reconnect_h(void *arg)
{
	struct sms_mailbox *mb = (struct sms_mailbox *)arg;
	if (sms.enabled && mb->live && !mb->conn && !mb->opening)
		open_channel(mb);
}

/* why: what kept the channel down, told by "sms.state". */
void reconnect_later(struct sms_mailbox *mb, const char *why)
{
	if (!mb->down || !why || strcmp(mb->down, why)) {
		mb->down = why;
		sms_emit_state();
	}
	mb->opening = false;
	mb->backoff = backoff_next(mb->backoff, BACKOFF_FIRST_S, BACKOFF_MAX_S);
	svc_tmr_start(&mb->reconnect, "sms.reconnect", mb->backoff * 1000ull,
		      reconnect_h, mb);
}

void estab_h(void *arg)
{
	struct sms_mailbox *mb = (struct sms_mailbox *)arg;
	mb->connected = true;
	mb->down = nullptr;
	mb->backoff_before = mb->backoff;
	mb->backoff = 0;
	_info("sms: %s connected\n", mb->key);
	sms_emit_state();
	sms_out_resend(mb);
}

void text_h(const char *text, size_t len, void *arg)
{
	sms_frame_recv((struct sms_mailbox *)arg, text, len);
}

void dropped_h(void *arg)
{
	sms_frame_refused((struct sms_mailbox *)arg);
}

void close_h(int err, void *arg)
{
	struct sms_mailbox *mb = (struct sms_mailbox *)arg;
	_info("sms: %s closed (%m)\n", mb->key, err);
	if (mb->connected && err == EPROTO)
		mb->backoff = mb->backoff_before;
	mb->connected = false;
	mb->conn = (struct ws_conn *)mem_deref(mb->conn);
	sms_requests_lost(mb);
	sms_emit_state();
	if (sms.enabled)
		reconnect_later(mb, "unreachable");
	else
		mb->opening = false;
}

void ticket_reply(const struct net_reply *r, void *arg)
{
	struct sms_mailbox *mb = (struct sms_mailbox *)arg;
	if (!sms.enabled)
		return;
	if (r->err || r->status != 200) {
		char why[NET_CAUSE_MAX];
		_warning("sms: ticket for %s: %s %u\n", mb->key,
			 net_failure_cause(why, sizeof(why), r->err, r->status,
					   nullptr),
			 r->status);
		if (r->status == 401)
			iam_token_rejected();
		if (r->status == 403 || r->status == 404)
			sms_fetch_soon(REFETCH_MS);
		reconnect_later(mb, r->err ? "unreachable" : "refused");
		return;
	}
	const char *url = r->json ? odict_get_str(r->json, "ws_url") : nullptr;
	char header[64];
	(void)re_snprintf(header, sizeof(header), "User-Agent: Sulvan Ilo/%s\r\n",
			  svilo_version());
	struct ws_opts o = {};
	o.url = url;
	o.trust = net_client_trust(sms.cli);
	o.header = header;
	o.keepalive_s = KEEPALIVE_S;
	o.droppedh = dropped_h;
	if (!str_isset(url) ||
	    ws_connect(&mb->conn, &o, estab_h, text_h, close_h, mb)) {
		_warning("sms: cannot open %s\n", mb->key);
		reconnect_later(mb, "unreachable");
		return;
	}
	mb->opening = false;
}

/* The token for a channel: the mailbox is named by its key, since it may
 * be gone by the time the token comes. */
void token_h(int err, const char *token, void *arg)
{
	char *key = (char *)arg;
	struct sms_mailbox *mb = sms.enabled ? sms_mailbox_find(key) : nullptr;
	mem_deref(key);
	if (!mb || !mb->live) {
		if (mb)
			mb->opening = false;
		return;
	}
	if (!err)
		err = sms_ticket_request(mb, token, mb, ticket_reply, mb);
	if (!err)
		return;
	if (err == EACCES)
		mb->opening = false;
	else
		reconnect_later(mb, "unreachable");
}

void open_channel(struct sms_mailbox *mb)
{
	char *key = nullptr;
	if (str_dup(&key, mb->key)) {
		reconnect_later(mb, mb->down);
		return;
	}
	mb->opening = true;
	iam_token(token_h, key);
}

void shutdown_done_h(void *arg)
{
	(void)arg;
	sms_channels_closed();
}

} // namespace

uint32_t sms_channels_bound(void)
{
	/* the start option "sms_channels_max" may lower the cap */
	int64_t cap = SMS_CHANNELS_MAX;
	int64_t asked = 0;
	if (odict_get_i64(core_config(), "sms_channels_max", &asked) &&
	    asked >= 1 && asked < cap)
		cap = asked;
	const int64_t by_fds = fd_loop_limit() / FDS_PER_CHANNEL;
	return (uint32_t)(by_fds < 1 ? 1 : by_fds < cap ? by_fds : cap);
}

void sms_channel_open(struct sms_mailbox *mb)
{
	if (sms.enabled && mb->live && !mb->conn && !mb->opening)
		open_channel(mb);
}

void sms_channel_release(struct sms_mailbox *mb)
{
	mb->conn = (struct ws_conn *)mem_deref(mb->conn);
	mb->connected = false;
	mb->opening = false;
}

int sms_ticket_request(const struct sms_mailbox *mb, const char *token,
		       const void *owner, net_reply_h *h, void *arg)
{
	char *url = nullptr;
	int err = re_sdprintf(&url, "%s/api/v1/sms/mailboxes/%H/ws-ticket",
			      sms_api_url(), net_pct_encode, mb->did);
	if (err)
		return err;
	struct net_opts o = {};
	o.method = "POST";
	o.url = url;
	o.bearer = token;
	o.json = true;
	o.owner = owner;
	err = net_send(sms.cli, &o, h, arg);
	mem_deref(url);
	return err;
}

int sms_channel_send(const char *mailbox, const struct odict *frame)
{
	struct sms_mailbox *mb = sms_mailbox_find(mailbox);
	if (!mb)
		return ENOENT;
	if (!mb->connected || !mb->conn)
		return ENOTCONN;
	char *text = nullptr;
	int err = json_print(&text, frame);
	if (!err)
		err = ws_send_text(mb->conn, text, strlen(text));
	mem_deref(text);
	return err;
}

void sms_channels_shutdown(void)
{
	for (struct le *le = list_head(&sms.mailboxes); le; le = le->next) {
		struct sms_mailbox *mb = (struct sms_mailbox *)le->data;
		tmr_cancel(&mb->reconnect);
		if (!mb->conn)
			continue;
		sms.closing++;
		ws_shutdown(mb->conn, shutdown_done_h, nullptr);
		mb->conn = nullptr;
		mb->connected = false;
	}
}
