// The contact registry. Until it is built it is an empty list.
#include "contact.h"

struct contacts {
	struct list cl;
};

int contact_init(struct contacts **contactsp)
{
	if (!contactsp)
		return EINVAL;
	*contactsp = (struct contacts *)mem_zalloc(sizeof(struct contacts),
						   nullptr);
	return *contactsp ? 0 : ENOMEM;
}
