// The lines' last registration outcomes for "diag.lines": one record per
// account, made by the first registration event or the first listing.
#include "diag.h"

#include "bevent.h"
#include "corefeatures.h"
#include "ua.h"

namespace {

// Owned by linel; the strings belong to the record and go with it.
struct diag_line {
	struct le le;
	char *account;
	char *last;
	bool ok;
};

struct list linel;

void line_destructor(void *arg)
{
	struct diag_line *l = (struct diag_line *)arg;
	list_unlink(&l->le);
	mem_deref(l->account);
	mem_deref(l->last);
}

// Finds the account's record or appends a new one, so null means only that memory ran out.
struct diag_line *line_get(const char *account)
{
	for (struct le *le = linel.head; le; le = le->next) {
		struct diag_line *l = (struct diag_line *)le->data;
		if (!str_cmp(l->account, account))
			return l;
	}
	struct diag_line *l = (struct diag_line *)mem_zalloc(sizeof(*l),
							     line_destructor);
	// The record is zeroed and not yet listed, so the destructor copes with one whose account was
	// never set.
	if (!l || str_dup(&l->account, account))
		return (struct diag_line *)mem_deref(l);
	list_append(&linel, &l->le, l);
	return l;
}

int line_object(struct odict *arr, struct ua *ua, const char *account)
{
	const struct diag_line *l = line_get(account);
	struct odict *o = nullptr;
	// Array entries are keyed by their position: the count before adding gives "0", then "1".
	char key[12];
	if (!l || odict_alloc(&o, 4))
		return ENOMEM;
	(void)re_snprintf(key, sizeof(key), "%zu", odict_count(arr, false));
	int err = odict_add_str(o, "account", account);
	err |= odict_add_bool(o, "registered", ua_isregistered(ua));
	if (l->last)
		err |= odict_add_str(o, "last", l->last);
	if (!err)
		err = odict_add_obj(arr, key, o);
	mem_deref(o);
	return err;
}

} // namespace

// Keeps the event's text, or "200 OK" or "failed" when it has none. Events without an account are
// ignored.
void diag_lines_event(int ev, struct ua *ua, const char *txt)
{
	const char *account = ua ? account_id(ua) : nullptr;
	struct diag_line *l = account ? line_get(account) : nullptr;
	if (!l)
		return;
	l->ok = ev == BEVENT_REGISTER_OK;
	// Cleared before the copy: if that fails, last stays null and the listing leaves "last" out
	// instead of showing an outdated outcome.
	l->last = (char *)mem_deref(l->last);
	(void)str_dup(&l->last, str_isset(txt) ? txt
				: l->ok ? "200 OK" : "failed");
}

void diag_lines_close(void)
{
	// Dropping each record runs line_destructor, which frees its strings.
	list_flush(&linel);
}

int diag_cmd_lines(const struct odict *args, struct odict **data,
		   const char **error)
{
	(void)args;
	(void)error;
	struct odict *arr = nullptr;
	int err = odict_alloc(data, 2);
	if (!err)
		err = odict_alloc(&arr, 8);
	// Lines without an account id are skipped; the first error ends the loop.
	for (struct le *le = uag_list()->head; !err && le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		const char *account = account_id(ua);
		if (account)
			err = line_object(arr, ua, account);
	}
	if (!err)
		err = odict_add_arr(*data, "lines", arr);
	mem_deref(arr);
	return err;
}
