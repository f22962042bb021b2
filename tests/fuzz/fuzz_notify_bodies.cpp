// The NOTIFY body readers of the line features: dialog-info (busy lamps),
// message-summary (voicemail indicator), conference-info (server
// conference) and as-feature-event (forwarding). The first byte picks the
// reader; the rest is the body, copied to a buffer of exactly its length so
// that a read past its end is caught.
#include "calls/confdoc.h"
#include "calls/dialoginfo.h"
#include "calls/fwddoc.h"
#include "calls/msgsummary.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t pick = data[0];
	char *body = (char *)malloc(size - 1 ? size - 1 : 1);
	if (!body)
		return 0;
	memcpy(body, data + 1, size - 1);
	const struct pl pl = {body, size - 1};

	switch (pick % 5) {
	case 0: {
		struct dialog_table t = {};
		(void)dialoginfo_apply(&t, &pl);
		if (t.n > DIALOG_ENTRIES_MAX)
			abort();
		break;
	}
	case 1: {
		struct msgsummary doc = {};
		msgsummary_read(&doc, &pl);
		if (doc.message_account.l &&
		    (doc.message_account.p < body ||
		     doc.message_account.p + doc.message_account.l >
			     body + pl.l))
			abort();
		break;
	}
	case 2: {
		struct confdoc doc = {};
		if (!confdoc_parse(&doc, &pl) && doc.userc > CONFDOC_USERS_MAX)
			abort();
		break;
	}
	default: {
		struct fwd_state st = {};
		(void)fwddoc_read(&st, &pl, pick % 5 == 4);
		if (memchr(st.to, '\0', sizeof(st.to)) == nullptr)
			abort();
		break;
	}
	}
	free(body);
	return 0;
}
