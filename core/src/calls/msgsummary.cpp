/*
 * Reads a message-summary body line by line into flags and counts without copying text.
 * msgsummary_read cuts the lines, read_line splits each at its first colon, and read_voice_message
 * takes the number pairs. Fields whose lines are missing stay zero, and message_account is valid
 * only as long as the body.
 */
#include "msgsummary.h"

#include <strings.h>

namespace {

void trim(struct pl *pl)
{
	while (pl->l && (pl->p[0] == ' ' || pl->p[0] == '\t'))
		pl_advance(pl, 1);
	while (pl->l && (pl->p[pl->l - 1] == ' ' || pl->p[pl->l - 1] == '\t'))
		--pl->l;
}

/* Digits at *pos: their value, the position advanced past them. */
bool read_number(const struct pl *v, size_t *pos, uint32_t *out)
{
	size_t i = *pos;
	uint64_t n = 0;
	while (i < v->l && v->p[i] >= '0' && v->p[i] <= '9') {
		n = n * 10 + (uint64_t)(v->p[i] - '0');
		// Capping at each digit keeps the 64-bit sum from overflowing however long the number is:
		// 5000000000 gives 4294967295.
		if (n > UINT32_MAX)
			n = UINT32_MAX;
		++i;
	}
	if (i == *pos)
		return false;
	*pos = i;
	*out = (uint32_t)n;
	return true;
}

/* "n/m" at *pos; a and b are only written when the whole pair is there. */
bool read_pair(const struct pl *v, size_t *pos, uint32_t *a, uint32_t *b)
{
	size_t i = *pos;
	uint32_t first, second;
	if (!read_number(v, &i, &first) || i >= v->l || v->p[i] != '/')
		return false;
	++i;
	if (!read_number(v, &i, &second))
		return false;
	*pos = i;
	*a = first;
	*b = second;
	return true;
}

/* "Voice-Message: 2/8 (1/0)": new and old, then urgent new and old. */
void read_voice_message(const struct pl *v, uint32_t counts[4])
{
	size_t i = 0;
	// Looks for the first pair, skipping text before it. In "2/8 (1/0)" it matches at 0 and leaves
	// i at 3; the blank is skipped, "(" is at 4, and the second pair ends at 8, on ")".
	for (; i < v->l; i++) {
		size_t at = i;
		if (read_pair(v, &at, &counts[0], &counts[1])) {
			i = at;
			break;
		}
	}
	if (i >= v->l)
		return;
	while (i < v->l && (v->p[i] == ' ' || v->p[i] == '\t'))
		++i;
	size_t at = i + 1;
	uint32_t un, uo;
	if (i < v->l && v->p[i] == '(' && read_pair(v, &at, &un, &uo) &&
	    at < v->l && v->p[at] == ')') {
		// The urgent counts are stored only once the closing bracket is seen; otherwise they keep
		// their values.
		counts[2] = un;
		counts[3] = uo;
	}
}

void read_line(struct msgsummary *doc, const struct pl *line)
{
	const char *colon = pl_strchr(line, ':');
	if (!colon)
		return;
	struct pl name = {line->p, (size_t)(colon - line->p)};
	struct pl value = {colon + 1, line->l - name.l - 1};
	trim(&name);
	trim(&value);

	if (!pl_strcasecmp(&name, "Messages-Waiting")) {
		doc->has_waiting = true;
		doc->waiting = value.l >= 3 && !strncasecmp(value.p, "yes", 3);
	}
	else if (!pl_strcasecmp(&name, "Message-Account")) {
		doc->message_account = value;
	}
	else if (!pl_strcasecmp(&name, "Voice-Message")) {
		read_voice_message(&value, doc->counts);
	}
}

} // namespace

void msgsummary_read(struct msgsummary *doc, const struct pl *body)
{
	*doc = {};
	struct pl rest = *body;
	while (rest.l) {
		const char *lf = pl_strchr(&rest, '\n');
		struct pl line = {rest.p, lf ? (size_t)(lf - rest.p) : rest.l};
		// Steps past the newline too, if there is one, so each pass shortens the rest and a last
		// line without a newline is still read.
		pl_advance(&rest, (ssize_t)(line.l + (lf ? 1 : 0)));
		if (line.l && line.p[line.l - 1] == '\r')
			--line.l;
		read_line(doc, &line);
	}
}

