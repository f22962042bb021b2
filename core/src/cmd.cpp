// The JSON command channel: every command is decoded, handed to the first
// table that holds its name (the core's own table first, then the modules'
// tables in registration order) and answered with one "result" event.
#include "cmd.h"

#include "account.h"
#include "audio.h"
#include "svassert.h"
#include "call.h"
#include "core.h"
#include "events.h"
#include "corefeatures.h"
#include "log.h"
#include "logfile.h"
#include "net.h"
#include "settings.h"
#include "svilo_command_id.h"
#include "svua.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

// What one core command shares with its handler. The dispatcher fills in id and cmd and keeps
// ownership of cmd. The handler may leave a data object in reply and an error word in error. The
// dispatcher releases reply whatever the handler returns, so a handler that fails halfway need not
// free it.
struct core_cmd_ctx {
	uint64_t id;
	const struct odict *cmd;
	struct odict *reply;
	const char *error;
};

typedef int (core_cmd_h)(struct core_cmd_ctx *ctx);

struct core_cmd {
	const char *name;
	core_cmd_h *h;
};

struct list cmd_registry = LIST_INIT;

// Reads an optional flag: dflt stands unless odict_get_bool finds a value to store, so a command
// may leave the key out.
bool arg_bool(const struct odict *o, const char *key, bool dflt)
{
	bool v = dflt;
	(void)odict_get_bool(o, key, &v);
	return v;
}

int cmd_core_quit(struct core_cmd_ctx *ctx)
{
	core_shutdown();
	return 0;
}

int cmd_net_changed(struct core_cmd_ctx *ctx)
{
	struct sa servers[CORE_DNS_MAX];
	size_t count = 0;
	int err = dns_servers_decode(ctx->cmd, servers, CORE_DNS_MAX, &count);
	if (err) {
		ctx->error = "invalid";
		return err;
	}
	// A list sent by the client replaces the name servers; with none given (count 0) the network
	// object refreshes its own.
	if (count)
		err = net_use_nameserver(svua_network(), servers, count);
	else
		err = net_dns_refresh(svua_network());
	// A DNS failure is only logged. The command's result comes from core_net_changed alone, so the
	// lines still react to the new network when the servers could not be renewed.
	if (err)
		_warning("svilo: DNS servers not renewed (%m)\n", err);

	return core_net_changed();
}

int cmd_accounts_retry(struct core_cmd_ctx *ctx)
{
	prov_kick_registrations();
	return 0;
}

int cmd_log_level(struct core_cmd_ctx *ctx)
{
	static const struct {
		const char *word;
		enum log_level level;
	} levels[] = {
		{"debug", LEVEL_DEBUG},
		{"info", LEVEL_INFO},
		{"warn", LEVEL_WARN},
		{"error", LEVEL_ERROR},
	};
	const char *word = odict_get_str(ctx->cmd, "level");
	// The word is matched without regard to case. An absent or unknown word falls through to
	// EINVAL with no error word set, which the client sees as "failed".
	for (const auto &l : levels) {
		if (word && !str_casecmp(word, l.word)) {
			log_level_set(l.level);
			return 0;
		}
	}
	return EINVAL;
}

int cmd_sip_trace(struct core_cmd_ctx *ctx)
{
	const bool enable = arg_bool(ctx->cmd, "enable", true);
	const char *file = odict_get_str(ctx->cmd, "file");
	// The trace has one destination at a time. With enable and a file it goes to the file and the
	// event trace is switched off; with enable alone the file is closed and events carry it; with
	// enable false both stop, even if a file is named.
	const bool to_file = enable && file;

	int err = logfile_set_trace(to_file ? file : nullptr);
	if (err) {
		ctx->error = "cannot_open";
		events_sip_trace_refresh();
		return err;
	}
	events_sip_trace(enable && !file);
	return 0;
}

int cmd_core_dnd(struct core_cmd_ctx *ctx)
{
	const bool enable = arg_bool(ctx->cmd, "enable", true);
	return settings_set_str("dnd.mode", enable ? "on" : "off", &ctx->error);
}

int cmd_account_add(struct core_cmd_ctx *ctx)
{
	const struct odict *desc = odict_get_obj(ctx->cmd, "account");
	if (!desc) {
		ctx->error = "invalid";
		return EINVAL;
	}
	return account_add(desc, &ctx->error);
}

/* The user agent of the line named by "account"; "no_account" else. */
struct ua *cmd_account_ua(struct core_cmd_ctx *ctx)
{
	struct ua *ua = account_ua(odict_get_str(ctx->cmd, "account"));
	if (!ua)
		ctx->error = "no_account";
	return ua;
}

int cmd_account_remove(struct core_cmd_ctx *ctx)
{
	int err = account_remove(odict_get_str(ctx->cmd, "account"));
	if (err)
		ctx->error = "no_account";
	return err;
}

int cmd_account_register(struct core_cmd_ctx *ctx)
{
	struct ua *ua = cmd_account_ua(ctx);
	return ua ? ua_refresh_register(ua) : ENOENT;
}

int cmd_account_unregister(struct core_cmd_ctx *ctx)
{
	struct ua *ua = cmd_account_ua(ctx);
	if (!ua)
		return ENOENT;
	ua_unregister(ua);
	return 0;
}

int cmd_account_list(struct core_cmd_ctx *ctx)
{
	return accounts_list(&ctx->reply);
}

int cmd_wait_tone(struct core_cmd_ctx *ctx)
{
	return endtone_wait(arg_bool(ctx->cmd, "on", false));
}

int cmd_key_tone(struct core_cmd_ctx *ctx)
{
	return endtone_key(odict_get_str(ctx->cmd, "key"),
			   odict_get_str(ctx->cmd, "level"));
}

/* The call named by "call", looked up before any other argument is
 * checked; "no_call" else. */
struct call *cmd_call(struct core_cmd_ctx *ctx)
{
	struct call *call = uag_call_find(odict_get_str(ctx->cmd, "call"));
	if (!call)
		ctx->error = "no_call";
	return call;
}

int cmd_call_dial(struct core_cmd_ctx *ctx)
{
	const char *account = odict_get_str(ctx->cmd, "account");
	// The default line is used only when the key is absent. A key that is present but holds no
	// string goes to account_ua and not to the default line, so a malformed command does not dial
	// from a line the client did not choose.
	struct ua *ua = odict_lookup(ctx->cmd, "account")
		? account_ua(account) : account_default();
	if (!ua) {
		ctx->error = "no_account";
		return ENOENT;
	}

	const char *to = odict_get_str(ctx->cmd, "to");
	const char *caller_id = odict_get_str(ctx->cmd, "caller_id");
	struct call *call = nullptr;
	int err = caller_id
		? callerid_dial(ua, to, caller_id, &call, &ctx->error)
		: call_dial(ua, to, &call, &ctx->error);
	if (err)
		return err;

	err = odict_alloc(&ctx->reply, 4);
	if (!err)
		err = odict_add_str(ctx->reply, "call", call_id(call));
	if (!err)
		err = odict_add_str(ctx->reply, "account", account_id(ua));
	return err;
}

int cmd_call_answer(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;
	call_take_focus(call);
	return ua_answer(call_get_ua(call), call, VIDMODE_OFF);
}

int cmd_call_hangup(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;

	int64_t code = 0;
	// An absent code and an explicit 0 both pass 0 on. Otherwise only 400 to 699 is accepted: 486
	// goes through, while 200 or the string "486" is refused as "invalid" and the call stays up.
	// The upper limit also keeps the cast to uint16_t lossless.
	if (odict_lookup(ctx->cmd, "code") &&
	    (!odict_get_i64(ctx->cmd, "code", &code) ||
	     (code && (code < 400 || code > 699)))) {
		ctx->error = "invalid";
		return EINVAL;
	}
	ua_hangup(call_get_ua(call), call, (uint16_t)code, nullptr);
	return 0;
}

int cmd_call_hold(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;
	if (arg_bool(ctx->cmd, "hold", true))
		return call_set_hold(call, true);

	// Only resuming reaches this point. The call takes the focus first, and a call whose audio is
	// in the conference resumes the conference as a whole instead of its own leg.
	call_take_focus(call);
	if (audio_is_conference(call_audio(call)))
		return conference_resume();
	return call_set_hold(call, false);
}

int cmd_call_mute(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;
	audio_mute(call_audio(call), arg_bool(ctx->cmd, "mute", true));
	return 0;
}

int cmd_call_dtmf(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;

	const char *digits = odict_get_str(ctx->cmd, "digits");
	// The whole string is checked before the first digit goes out, so a bad character at the end
	// cannot leave half a sequence sent.
	if (!str_isset(digits) ||
	    strspn(digits, "0123456789*#ABCDabcd") != strlen(digits)) {
		ctx->error = "invalid";
		return EINVAL;
	}
	// Each digit is a key press followed by a release: "12" sends 1, release, 2, release. The
	// first failure ends the loop, and digits already sent stay sent.
	for (const char *d = digits; *d; d++) {
		int err = call_send_digit(call, *d);
		if (!err)
			err = call_send_digit(call, (char)CALL_KEY_RELEASE);
		if (err)
			return err;
	}
	return 0;
}

/* Starts the consultation; the reply names both calls. */
int transfer_attended(struct core_cmd_ctx *ctx, struct call *call,
		      const char *to)
{
	int err = callxfer_attended(call, to, &ctx->error);
	if (!err)
		err = odict_alloc(&ctx->reply, 4);
	if (!err)
		err = odict_add_str(ctx->reply, "call", call_id(call));
	if (!err)
		err = odict_add_str(ctx->reply, "consult",
				    callxfer_consult_of(call));
	return err;
}

int cmd_call_transfer(struct core_cmd_ctx *ctx)
{
	struct call *call = cmd_call(ctx);
	if (!call)
		return ENOENT;

	const char *to = odict_get_str(ctx->cmd, "to");
	if (!call_target_ok(to)) {
		ctx->error = "invalid";
		return EINVAL;
	}
	// Both kinds of transfer pass the target check above. Only the unattended one completes the
	// target to a full URI here; the attended one hands over the text as given.
	if (arg_bool(ctx->cmd, "attended", false))
		return transfer_attended(ctx, call, to);

	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, to);
	int err = account_uri_complete_strdup(call_account(call), &uri, &dial);
	if (!err) {
		endtone_local(call_id(call));
		err = call_transfer(call, uri);
	}
	mem_deref(uri);
	return err;
}

// Carries the array being filled and the first error through the uag_filter_calls callback, which
// has no return value of its own.
struct call_list {
	struct odict *arr;
	int err;
};

void list_call(struct call *call, void *arg)
{
	struct call_list *l = (struct call_list *)arg;
	struct odict *info = nullptr;
	char index[12];
	// The callback cannot stop the walk, so after an error the remaining calls are passed over and
	// the first error is the one reported.
	if (l->err)
		return;
	(void)re_snprintf(index, sizeof(index), "%zu",
			  odict_count(l->arr, false));
	// The key is the number of entries already in the array, taken before this one is added: the
	// first call gets "0", the second "1".
	l->err = call_info_encode(&info, call);
	if (!l->err)
		l->err = odict_add_obj(l->arr, index, info);
	mem_deref(info);
}

int cmd_call_list(struct core_cmd_ctx *ctx)
{
	struct call_list l = {nullptr, 0};
	int err = odict_alloc(&ctx->reply, 4);
	if (!err)
		err = odict_alloc(&l.arr, 16);
	if (!err) {
		uag_filter_calls(list_call, nullptr, &l);
		err = l.err ? l.err : odict_add_arr(ctx->reply, "calls", l.arr);
	}
	mem_deref(l.arr);
	return err;
}

const struct core_cmd core_cmd_table[] = {
	{"core.quit", cmd_core_quit},
	{"net.changed", cmd_net_changed},
	{"accounts.retry", cmd_accounts_retry},
	{"log.level", cmd_log_level},
	{"sip.trace", cmd_sip_trace},
	{"core.dnd", cmd_core_dnd},
	{"account.add", cmd_account_add},
	{"account.remove", cmd_account_remove},
	{"account.register", cmd_account_register},
	{"account.unregister", cmd_account_unregister},
	{"account.list", cmd_account_list},
	{"call.dial", cmd_call_dial},
	{"call.answer", cmd_call_answer},
	{"call.hangup", cmd_call_hangup},
	{"call.hold", cmd_call_hold},
	{"call.mute", cmd_call_mute},
	{"audio.wait_tone", cmd_wait_tone},
	{"audio.key_tone", cmd_key_tone},
	{"call.dtmf", cmd_call_dtmf},
	{"call.transfer", cmd_call_transfer},
	{"call.list", cmd_call_list},
};

const struct core_cmd *core_cmd_find(const char *name)
{
	for (const auto &c : core_cmd_table)
		if (!str_cmp(c.name, name))
			return &c;
	return nullptr;
}

// Walks the modules' tables in registration order, so if two modules offer the same name, the one
// registered first gets the command.
const struct svi_cmd *registry_find(const char *name)
{
	for (struct le *le = cmd_registry.head; le; le = le->next) {
		const struct svi_cmd_reg *reg =
			(const struct svi_cmd_reg *)le->data;
		for (size_t i = 0; i < reg->count; i++)
			if (!str_cmp(reg->table[i].name, name))
				return &reg->table[i];
	}
	return nullptr;
}

// Only a positive integer counts as an id. A missing, non-integer, zero or negative one becomes 0,
// and the result then carries id 0.
uint64_t command_id(const struct odict *cmd)
{
	int64_t id;
	return odict_get_i64(cmd, "id", &id) && id > 0 ? (uint64_t)id : 0;
}

/* A command's JSON object: 16 hash slots, nested at most 8 deep. */
int command_decode(struct odict **cmd, const char *json)
{
	return json_decode_strict(cmd, 16, json, str_len(json), 8);
}

/* A copy of the JSON text json in which every "\u0000" escape of a string
 * reads "\ufffd"; NULL when the text has none (or no memory). */
char *without_nul_escapes(const char *json)
{
	static const char nul[] = "\\u0000";
	// A cheap test that spares most bad texts the copy. It can also match an escaped backslash
	// followed by u0000, which the walk below tells apart.
	if (!strstr(json, nul))
		return nullptr;
	char *copy = nullptr;
	if (str_dup(&copy, json))
		return nullptr;

	bool found = false, in_string = false;
	for (char *p = copy; *p; ++p) {
		if (*p == '"') {
			in_string = !in_string;
		}
		else if (in_string && *p == '\\') {
			if (!strncmp(p, nul, sizeof(nul) - 1)) {
				memcpy(p + 2, "fffd", 4);
				found = true;
			}
			// Skips the escaped character, so \" does not end the string and the second backslash
			// of a pair starts no escape. The test keeps a backslash at the very end from carrying
			// p past the terminator.
			if (p[1])
				++p;
		}
	}
	if (!found)
		copy = (char *)mem_deref(copy);
	return copy;
}

/* A text that is JSON but for a NUL in a string, which no handler can hold:
 * refused with the command's own id. False when the text is not that. */
bool refuse_nul(const char *json)
{
	char *copy = without_nul_escapes(json);
	struct odict *cmd = nullptr;
	const bool decoded = copy && !command_decode(&cmd, copy);
	if (decoded) {
		_info("svilo: command %llu holds a NUL character - refused\n",
		      (unsigned long long)command_id(cmd));
		core_result(command_id(cmd), EINVAL, "invalid", nullptr);
	}
	mem_deref(cmd);
	mem_deref(copy);
	return decoded;
}

/* A reply written by a print handler: the members of its result. */
struct printed_reply {
	uint64_t id;
	const struct svi_cmd *mc;
	const struct odict *args;
	const char *error;
};

// The opening members are written before the handler's print function runs. If either step fails,
// the non-zero return makes result_print send an error result with the handler's error word
// instead.
int result_members(struct re_printf *pf, void *arg)
{
	struct printed_reply *r = (struct printed_reply *)arg;
	const int err = re_hprintf(pf, ",\"id\":%lld,\"ok\":true,\"data\":",
				   (long long)r->id);
	return err ? err : r->mc->print(r->args, pf, &r->error);
}

/* The result of a print handler, as core_result would write it. */
void result_print(uint64_t id, const struct svi_cmd *mc,
		  const struct odict *args)
{
	struct printed_reply r = {id, mc, args, nullptr};
	const int err = core_event_print("result", result_members, &r);
	if (err)
		core_result(id, err, r.error, nullptr);
}

} // namespace

// Links the caller's record and keeps the table pointer without copying either, so both must stay
// valid until svi_cmd_unregister.
void svi_cmd_register(struct svi_cmd_reg *reg, const struct svi_cmd *table,
		      size_t count)
{
	if (!reg || !table)
		return;
	reg->table = table;
	reg->count = count;
	list_append(&cmd_registry, &reg->le, reg);
}

void svi_cmd_unregister(struct svi_cmd_reg *reg)
{
	if (reg)
		list_unlink(&reg->le);
}

uint64_t svi_cmd_id(const struct odict *args)
{
	return command_id(args);
}

// Success is err == 0 alone: error is ignored then, and data is ignored on failure. The caller
// keeps its own reference to data. If a member cannot be added, the event is dropped.
void core_result(uint64_t id, int err, const char *error, struct odict *data)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "result"))
		return;

	int e = odict_add_int(ev, "id", (int64_t)id);
	e |= odict_add_bool(ev, "ok", err == 0);
	if (err) {
		char msg[128];
		e |= odict_add_str(ev, "error", error ? error : "failed");
		e |= odict_add_str(ev, "message",
				   str_error(err, msg, sizeof(msg)));
	}
	else if (data) {
		e |= odict_add_obj(ev, "data", data);
	}
	if (e) {
		mem_deref(ev);
		return;
	}
	core_event_send(ev);
}

void cmd_dispatch(const char *json)
{
	SV_ASSERT(core_thread_is_current());
	struct odict *cmd = nullptr;
	int err = command_decode(&cmd, json);
	// No tree exists after a failed decode, so the id for "bad_json" is taken from the raw text.
	// The NUL case is tried first because it can name a more exact reason.
	if (err) {
		if (!refuse_nul(json))
			core_result(svilo_command_id(json, str_len(json)), err,
				    "bad_json", nullptr);
		return;
	}

	const uint64_t id = command_id(cmd);
	const char *name = odict_get_str(cmd, "cmd");
	struct odict *reply = nullptr;
	const char *error = nullptr;

	const struct core_cmd *cc = name ? core_cmd_find(name) : nullptr;
	// The modules are searched only when the core has no such command, so a module cannot replace
	// a core command.
	const struct svi_cmd *mc = (name && !cc) ? registry_find(name)
						 : nullptr;
	if (cc) {
		struct core_cmd_ctx ctx = {id, cmd, nullptr, nullptr};
		err = cc->h(&ctx);
		reply = ctx.reply;
		error = ctx.error;
	}
	else if (mc && mc->print) {
		// result_print sends the result itself, on success and on failure, so this branch must
		// leave before the common core_result below.
		result_print(id, mc, cmd);
		mem_deref(cmd);
		return;
	}
	else if (mc) {
		err = mc->h(cmd, &reply, &error);
		// Sending a result here as well would answer the same id twice. The arguments are released
		// at once, so the handler must have copied what its later work needs.
		if (err == EINPROGRESS) {
			/* Answered by the handler's work, once it is done. */
			mem_deref(reply);
			mem_deref(cmd);
			return;
		}
	}
	else {
		err = ENOSYS;
		error = "unknown_command";
	}

	// A reply begun before a failure is withheld from the client but still released below.
	core_result(id, err, error, err ? nullptr : reply);
	mem_deref(reply);
	mem_deref(cmd);
}
