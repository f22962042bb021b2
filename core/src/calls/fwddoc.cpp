/*
 * Turns a forward's destination, typed by the user or told in the server's XML, into a fwd_state.
 * Both ways leave plain digits in st->to and drop a leading "1" from 11 of them, but typed input
 * is checked strictly while a server's number is sorted by length alone. The XML isn't parsed:
 * elements are found by their literal tags.
 */
#include "fwddoc.h"
#include "textscan.h"

#include <cstring>

namespace {

const size_t DOC_MIN = 16;

void set_off(struct fwd_state *st)
{
	str_ncpy(st->mode, "off", sizeof(st->mode));
	st->to[0] = '\0';
	st->confirm = false;
	st->code = FWD_CODE_NONE;
}

/* 11 digits starting with "1" lose the "1". */
void drop_country_code(char *digits)
{
	// Moves 11 bytes, the last 10 digits and the NUL: "12125550100" becomes "2125550100".
	if (strlen(digits) == 11 && digits[0] == '1')
		memmove(digits, digits + 1, 11);
}

/* The text of child element name: exactly "<name>" up to the next "</". */
void child_text(const struct pl *elem, const char *name, struct pl *val)
{
	char open[32];
	(void)re_snprintf(open, sizeof(open), "<%s>", name);
	*val = pl_null;
	struct pl at;
	if (!scan_from(elem, open, &at))
		return;
	pl_advance(&at, (ssize_t)strlen(open));
	const char *end = scan_find(&at, "</");
	if (end) {
		val->p = at.p;
		val->l = (size_t)(end - at.p);
	}
}

} // namespace

// On EINVAL st->to may already be overwritten, so pass a scratch state, as cmd_set does.
int fwd_number_parse(struct fwd_state *st, const char *mode, const char *to,
		     bool confirm, const char *own_user, const char **error)
{
	const bool external = !str_cmp(mode, "external");
	size_t n = 0;
	*error = "invalid_number";
	for (const char *c = to ? to : ""; *c && n < FWD_TO_MAX; c++) {
		if (*c >= '0' && *c <= '9')
			st->to[n++] = *c;
		else if (!strchr(" ()+-.", *c))
			return EINVAL;
	}
	st->to[n] = '\0';
	if (external)
		drop_country_code(st->to);
	n = strlen(st->to);
	// "(212) 555-0100" leaves 10 digits and passes as external; an extension needs 2 to 6.
	if (external ? n != 10 : (n < 2 || n > 6))
		return EINVAL;
	if (!external && !str_cmp(st->to, own_user)) {
		*error = "self";
		return EINVAL;
	}
	str_ncpy(st->mode, mode, sizeof(st->mode));
	st->confirm = external && confirm;
	st->code = external ? FWD_CODE_OUTSIDE : FWD_CODE_EXTENSION;
	*error = nullptr;
	return 0;
}

void fwd_state_to(struct fwd_state *st, const struct pl *digits,
		  bool confirm)
{
	size_t n = 0;
	for (size_t i = 0; i < digits->l && n < FWD_TO_MAX; i++)
		if (digits->p[i] >= '0' && digits->p[i] <= '9')
			st->to[n++] = digits->p[i];
	st->to[n] = '\0';
	drop_country_code(st->to);
	const bool external = strlen(st->to) == 10;
	str_ncpy(st->mode, external ? "external" : "internal",
		 sizeof(st->mode));
	st->confirm = external && confirm;
}

bool fwddoc_read(struct fwd_state *st, const struct pl *body, bool multipart)
{
	struct pl elem;
	if (!body || body->l < DOC_MIN ||
	    !scan_from(body, "<ForwardingEvent", &elem)) {
		if (multipart)
			set_off(st);
		return true;
	}
	scan_until(&elem, "</ForwardingEvent>");

	struct pl type, status, to;
	child_text(&elem, "forwardingType", &type);
	child_text(&elem, "forwardStatus", &status);
	child_text(&elem, "forwardTo", &to);
	// A missing type counts as forwardImmediate.
	if (pl_isset(&type) && pl_strcmp(&type, "forwardImmediate"))
		return false;

	// From here the old forward is gone: a status other than "true", or no destination, leaves
	// "off".
	set_off(st);
	if (pl_strcasecmp(&status, "true") || !pl_isset(&to))
		return true;

	struct pl number = to;
	bool confirm = false;
	const char *semi = pl_strchr(&to, ';');
	if (semi) {
		// "2125550100;confirm" gives a number of 10 characters and "confirm" as the rest.
		number.l = (size_t)(semi - to.p);
		const struct pl rest = {semi + 1, to.l - number.l - 1};
		confirm = scan_find(&rest, "confirm") != nullptr;
	}
	fwd_state_to(st, &number, confirm);
	return true;
}
