// The voicemail store: a placeholder that starts and stops with nothing to
// do until the module is built.
#include "corefeatures.h"

#include <cstring>

// Joins the voicemail.transfer_prefix setting and an extension's digits into one string, with each
// '#' of the prefix written as %23. Both parts are checked before buf is written, so a refusal
// with EINVAL leaves it untouched.
enum {
	VM_PREFIX_MAX = 32,
	VM_EXT_MAX = 32,
};

int vmstore_init(void)
{
	return 0;
}

void vmstore_close(void)
{
}

int vm_transfer_user(const char *ext, char *buf, size_t size,
		     const char **error)
{
	const size_t ext_len = str_len(ext);
	if (!ext_len || ext_len > VM_EXT_MAX ||
	    strspn(ext, "0123456789") != ext_len) {
		*error = "invalid";
		return EINVAL;
	}
	const char *prefix = settings_str("voicemail.transfer_prefix", nullptr);
	const size_t prefix_len = str_len(prefix);
	if (!prefix_len || prefix_len > VM_PREFIX_MAX ||
	    strspn(prefix, "0123456789*#") != prefix_len) {
		*error = "no_prefix";
		return EINVAL;
	}

	size_t n = 0;
	for (const char *p = prefix; *p; p++) {
		const char *part = *p == '#' ? "%23" : nullptr;
		const size_t len = part ? 3 : 1;
		// Using >= keeps a byte for the terminator: prefix "*9#" and extension "201" give
		// "*9%23201", 8 characters that need a size of 9.
		if (n + len >= size)
			return ENAMETOOLONG;
		memcpy(buf + n, part ? part : p, len);
		n += len;
	}
	if (n + ext_len >= size)
		return ENAMETOOLONG;
	memcpy(buf + n, ext, ext_len + 1);
	return 0;
}
