// Pieces of RFC 3261's grammar (25.1) that the engine reads a peer's text
// with before any of it goes into a request the line sends: character
// classes, tokens, quoted strings and generic parameters. Each reader
// looks at the start of a text and says how much of it is what it reads;
// none allocates. Any thread.
#pragma once

#include "compat.h"

bool sipg_alnum(char c);
bool sipg_token_char(char c);
/* unreserved = alphanum / mark */
bool sipg_unreserved(char c);
/* A character that may stand in a text from a peer that the line puts
 * into a request: none of the C0 controls but HTAB, nor DEL. */
bool sipg_text_char(unsigned char c);
/* The value of a hex digit, -1 for another character. */
int  sipg_hex_value(char c);

/* The length of the run of characters at the start of s that in() takes. */
size_t sipg_span(const struct pl *s, bool (*in)(char));
void   sipg_skip_blanks(struct pl *s);

/* A quoted-string whose characters are printable or blanks, and whose
 * quoted-pairs escape a printable character or HTAB: its length at the
 * start of s (quotes included), 0 for none. */
size_t sipg_quoted_len(const struct pl *s);

/* gen-value = token / host / quoted-string (a hostname or an IPv4
 * address is a token): its length at the start of s, 0 for none. */
size_t sipg_gen_value_len(const struct pl *s);

/* generic-param = token [ EQUAL gen-value ], blanks allowed around "=":
 * read from the start of s (past it afterwards) into name and value (none
 * when it has no "="); false when s starts with no such parameter. */
bool sipg_next_param(struct pl *s, struct pl *name, struct pl *value);
