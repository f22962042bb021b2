// Path segments and percent-encoding.
#include "services/net/urlpath.h"

#include <cstring>

// Checks text meant as one URL path segment, and escapes text meant as a query or form value. The
// first function refuses bad input, the second rewrites it.
bool net_path_segment_ok(const char *seg)
{
	if (!seg || !*seg)
		return false;
	for (const char *p = seg; *p; p++) {
		const unsigned char c = (unsigned char)*p;
		if (c <= 0x20 || c >= 0x7f || strchr("/?#%", c))
			return false;
	}
	return true;
}

int net_pct_encode(struct re_printf *pf, const char *text)
{
	static const char hex[] = "0123456789ABCDEF";
	int err = 0;
	// Null is written as nothing, and the first print error ends the loop.
	for (const char *p = text ? text : ""; *p && !err; p++) {
		const unsigned char c = (unsigned char)*p;
		const bool plain = (c >= '0' && c <= '9') ||
				   (c >= 'A' && c <= 'Z') ||
				   (c >= 'a' && c <= 'z') || strchr("-._~", c);
		if (plain)
			err = re_hprintf(pf, "%c", c);
		else
			err = re_hprintf(pf, "%%%c%c", hex[c >> 4], hex[c & 15]);
	}
	return err;
}
