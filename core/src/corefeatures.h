// The core's feature modules, started and stopped in a fixed order, and
// the services of theirs that the core runtime calls.
#pragma once

#include "compat.h"
#include "logfile.h"
#include "settings.h"

int  features_init(void);
void features_close(void);

int audiodev_init(void);     void audiodev_close(void);
int conference_init(void);   void conference_close(void);
int audiosetup_init(void);   void audiosetup_close(void);
int contacts_init(void);     void contacts_close(void);
int chat_init(void);         void chat_close(void);
int share_init(void);        void share_close(void);
int cell_init(void);         void cell_close(void);
int notices_init(void);      void notices_close(void);
int calllog_init(void);      void calllog_close(void);
int agent_init(void);        void agent_close(void);
int iam_init(void);          void iam_close(void);
int sms_init(void);          void sms_close(void);
int prov_init(void);         void prov_close(void);
int report_init(void);       void report_close(void);
int diag_init(void);         void diag_close(void);
int voicemail_init(void);    void voicemail_close(void);
int push_init(void);         void push_close(void);
int vmstore_init(void);      void vmstore_close(void);
int forward_init(void);      void forward_close(void);
int dialog_init(void);       void dialog_close(void);
int callerid_init(void);     void callerid_close(void);
int callxfer_init(void);     void callxfer_close(void);
int dnd_init(void);          void dnd_close(void);
int keys_init(void);         void keys_close(void);
int devwatch_init(void);     void devwatch_close(void);
int feedback_init(void);     void feedback_close(void);
int failover_init(void);     void failover_close(void);
int unanswered_init(void);   void unanswered_close(void);
int display_init(void);      void display_close(void);
int memo_init(void);         void memo_close(void);
int spam_init(void);         void spam_close(void);
int places_init(void);       void places_close(void);
int probe_init(void);        void probe_close(void);

/* Audio devices (audiodev.cpp). */
bool audiodev_mic_headset(void);

/* Service clients the core's stop and commands reach. */
typedef void (sms_shutdown_h)(void);
void sms_shutdown(sms_shutdown_h *done);
void prov_kick_registrations(void);
/* This computer's enrolled device and endpoint ids ("" when none). */
const char *prov_device_id(void);
const char *prov_endpoint_id(void);
/* The contacts the line keys read (services/contacts/keyqueries.cpp).
 * The key placements received with the contacts (an array as the service
 * sent it), or null; valid until the contacts next change. */
const struct odict *contacts_placements(void);
/* The contact of that id, read anew from the store: a new object the
 * caller mem_derefs; null when none. */
struct odict *contacts_find(const char *id);
/* Calls h once for each distinct contact and phone pair of the overlays,
 * in the index's order, whose contact exists; phone_id is null for the
 * whole contact's overlays. h must not change the contacts. */
typedef void (contacts_overlay_h)(const char *contact_id,
				  const char *phone_id, void *arg);
void contacts_overlay_each(contacts_overlay_h *h, void *arg);
/* The integer attribute name of a contact, or of one of its phones (a
 * phone_id that is null or empty: the whole contact's), from the most
 * specific overlay that has it: this computer's ("device:<device id>"),
 * then its profile's ("profile:<profile>"), then the user's ("user");
 * within each, the phone's before the whole contact's. False when none
 * has it as an integer. */
bool contacts_attr(const char *contact_id, const char *phone_id,
		   const char *name, int64_t *value);

/* Line failover watches the SIP trace. */
bool failover_active(void);
void failover_sip(bool tx, const struct pl *msg);

struct call;
struct ua;

/* Neighbours of the calls. Caller-ID choice (callerid.cpp): places a
 * call showing a chosen caller ID. */
int  callerid_dial(struct ua *ua, const char *to, const char *caller_id,
		   struct call **callp, const char **error);
/* Call transfer (callxfer.cpp). */
int  callxfer_attended(struct call *call, const char *to, const char **error);
const char *callxfer_consult_of(const struct call *call);
bool callxfer_is_redirect(const struct call *call);
void callxfer_on_established(struct call *call);
void callxfer_on_closed(struct call *call, const char *reason);
void callxfer_on_transfer_failed(struct call *call, const char *reason);
int  callxfer_info(const struct call *call, struct odict *o);
/* Do-not-disturb (dnd.cpp): whether an incoming call is held back. */
bool dnd_stops(const char *caller);
void dnd_emit_held_back(const char *account, const struct sip_msg *msg);
/* Contacts and the company directory (contacts.cpp, prov.cpp): whether a
 * number is a contact's phone (and that contact a favourite) or a
 * directory entry's number. */
bool prov_directory_has_number(const char *number);
/* The voicemail store (vmstore.cpp): the user part that reaches the
 * voicemail box of an extension. */
int  vm_transfer_user(const char *ext, char *buf, size_t size,
		      const char **error);
/* The local conference (conference.cpp). */
bool hold_others_skip(const struct call *active, const struct call *other);
int  conference_resume(void);
/* Caller display (display.cpp). */
int  display_encode(const struct call *call, struct odict *o);
/* Prepares a new line for display updates and the dialled number. */
int  display_account(struct ua *ua);
/* Call forwarding (forward.cpp): the calls it places for feature codes. */
bool forward_is_code_call(const struct call *call);
/* Spam list and places (spam.cpp, places.cpp). */
const char *spam_of(const char *peer);
int  places_find(const char *peer, struct odict **place);
/* Fetch the service's lists now (when provisioning becomes active). */
void spam_sync_soon(void);
void places_sync_soon(void);
/* Contacts (services/contacts): whether a number is a contact's, and
 * with favorite given whether such a contact is a favourite. */
bool contacts_has_number(const char *number, bool *favorite);
/* Call quality (diag.cpp): the mean opinion score of a simplified E-model
 * and, when r is given, its rating R. */
double diag_mos(const char *codec, double *r, double rtt_ms,
		double jitter_ms, double loss_pct);
/* The word for a score: "excellent", "good", "fair" or "poor". */
const char *diag_verdict(double mos);
/* x to the nearest 1/scale (scale 10: tenths), halves upward. */
double diag_round(double x, double scale);
/* Whether the call is the diagnostics' own test call (calltest.cpp). */
bool calltest_owns(const struct call *call);
/* The call log (calllog.cpp) and the call recorder (callrec.cpp) read
 * every finished "call.state" and "call.stats" before it is sent. */
void calllog_call_state(const struct odict *ev);
void callrec_call_event(const struct call *call, const struct odict *ev);
void callrec_note(const struct call *call, const struct odict *ev);

/* Engine-side helpers the core starts before and stops after the features. */
int  echoloop_init(void);
void echoloop_close(void);
int  callrec_init(void);
void callrec_close(void);
bool callrec_active(void);
void callrec_sip(bool tx, const char *msg, size_t len);
void callrec_settings(void);
void quality_init(bool adaptive, bool dred, uint32_t opus_bitrate);
void quality_close(void);

/* Call helpers (calls.cpp). Calls are named by their id and looked up
 * again before every use; none is kept across events. */
/* A dial or transfer target: not empty, without < > " CR LF or blank. */
bool call_target_ok(const char *to);
int  call_dial(struct ua *ua, const char *to, struct call **callp,
	       const char **error);
void call_silence(struct call *call);
bool call_is_silenced(const struct call *call);
/* Gives the call the focus: it is unsilenced, every other call held or,
 * while still being set up, silenced. */
void call_take_focus(struct call *call);
/* The same, except that `spared` is left as it is (a call that the peer
 * is transferring away ends by itself). */
void call_take_focus_sparing(struct call *call, const struct call *spared);
int  call_set_hold(struct call *call, bool hold);
int  call_activate(struct call *call);
void call_on_established(struct call *call);
void call_on_closed(struct call *call);
void cmd_close(void);
int  call_info_encode(struct odict **out, struct call *call);
void calls_emit_stats(void);

/* Call tones (endtone.cpp). */
void endtone_close(void);
int  endtone_wait(bool on);
int  endtone_key(const char *key, const char *level);
/* The call with this Call-ID was connected; it is ended from this side,
 * by the system itself (no tone); it ended: plays the end
 * tone unless other_active (another call is established and not on hold);
 * true when the tone plays. */
void endtone_established(const char *call_id);
void endtone_local(const char *call_id);
bool endtone_call_closed(const char *call_id, bool other_active);

/* Accounts (account.cpp): the core's lines, each with its user agent. */
typedef void (accounts_apply_h)(const char *id, struct ua *ua,
				const char *proxy, uint32_t regint, void *arg);
int  account_add(const struct odict *desc, const char **error);
int  account_remove(const char *id);
struct ua *account_ua(const char *id);
const char *account_id(const struct ua *ua);
const char *account_caller_id(const struct ua *ua);
const struct odict *account_caller_ids(const struct ua *ua);
struct ua *account_default(void);
int  account_describe(struct odict *obj, const struct ua *ua);
int  accounts_list(struct odict **out);
void accounts_apply(accounts_apply_h *fn, void *arg);
void accounts_close(void);

/* Push registration (calls/push.cpp): a line's push parameters, proxy,
 * interval and failover; whether a rebuilt line keeps its route. */
int  push_account_apply(struct ua *ua, const char *proxy, uint32_t interval,
			bool reapply);
bool push_same_route(const struct ua *ua, const char *proxy);

/* Line failover (failover.cpp). */
int  failover_line_add(struct ua *ua);
void failover_line_remove(struct ua *ua);
const char *failover_server(const struct ua *ua);
/* The clock of the back-to-primary check (NULL: the monotonic clock);
 * tests install one of their own. */
void failover_clock_set(media_clock_h *clockh);

/* The voicemail indicator (voicemail.cpp). */
void voicemail_account_removed(const char *id);

/* Busy lamps (calls/dialog.cpp): the targets the line keys watch on an
 * account (an array of texts), and the lamp of one target ("" or none:
 * the line's own address); false when nothing watches it. */
int  dialog_watch_set(const char *account, const struct odict *targets);
bool dialog_target_state(const char *account, const char *target,
			 bool *supported, size_t *count, bool *ringing);
/* Line keys (calls/keys.cpp): a lamp, a line or the contacts changed. */
void keys_changed(void);
