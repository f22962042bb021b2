// The spam list's parts as its files share them: the number key, the two
// lists with their state file, and the reports of the user's marks. Core
// thread only.
#pragma once

#include "compat.h"

#include <string>
#include <vector>

enum {
	SPAM_KEY_MAX = 31,        /* characters of a number key */
	SPAM_KEY_MIN = 7,         /* shorter keys are never stored or matched */
	SPAM_MARK_KEY_MAX = 15,   /* longest key that can be marked */
	SPAM_REF_MAX = 31,
	SPAM_CLIP_MAX = 60,
};

struct spam_mine {
	char number[SPAM_KEY_MAX + 1];
	int64_t at;
	char ref[SPAM_REF_MAX + 1];
};

/* The number key of text: its digits up to a ";" or "@" (at most 31), a
 * "1" before exactly ten; with uri set a leading "sip:" or "sips:" is
 * skipped first. The key's length; 0 when it is too short to be used. */
size_t spam_key(char out[SPAM_KEY_MAX + 1], const char *text, bool uri);

/* The user's marks, oldest first. */
std::vector<struct spam_mine> &spam_mine_list(void);
/* Writes the state file and emits "spam.changed". */
void spam_changed(void);
/* Counts forgettings: a reply started before the last one is dropped. */
unsigned spam_generation(void);

int spam_mark_cmd(const struct odict *args, struct odict **data,
		  const char **error);
