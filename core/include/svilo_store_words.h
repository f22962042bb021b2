/* The words of a "store.error" event's "error" for an errno value, and
 * the largest state file: the core's stores and the interface's own state
 * files say a failure alike, and the screens word it from these. */
#ifndef SVILO_STORE_WORDS_H
#define SVILO_STORE_WORDS_H

#include <errno.h>

/* The bytes a state file holds at most (64 MiB), far above what a year of
 * a busy office writes: a larger file is judged by its size and never read
 * ("too_large"), and nothing larger is written. */
#define SVILO_STATE_FILE_MAX (64L * 1024 * 1024)

static inline const char *svilo_store_error_word(int err)
{
	switch (err) {
	case ENOSPC:
	case EDQUOT:  return "no_space";
	case EROFS:   return "read_only";
	case EACCES:
	case EPERM:   return "no_access";
	case EISDIR:
	case ENOTDIR:
	case EINVAL:
	case ELOOP:   return "not_a_file";
	case EBADMSG: return "damaged";
	case EFBIG:   return "too_large";
	default:      return "failed";
	}
}

#endif
