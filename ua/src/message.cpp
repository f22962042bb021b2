// SIP MESSAGE support. The engine sends and serves no MESSAGE, so the
// object holds nothing.
#include "message.h"

struct message {
	struct list lsnrl;
};

int message_init(struct message **messagep)
{
	if (!messagep)
		return EINVAL;
	*messagep = (struct message *)mem_zalloc(sizeof(struct message),
						 nullptr);
	return *messagep ? 0 : ENOMEM;
}
