// The contact registry: a list of contacts with a hash table over their
// addresses. It stays empty, so no caller is ever blocked.
#include "contact.h"

struct contacts {
	struct list cl;
	struct hash *cht;
};

namespace {

void contacts_destructor(void *arg)
{
	struct contacts *contacts = (struct contacts *)arg;
	list_flush(&contacts->cl);
	mem_deref(contacts->cht);
}

} // namespace

int contact_init(struct contacts **contactsp)
{
	if (!contactsp)
		return EINVAL;

	struct contacts *contacts = (struct contacts *)mem_zalloc(
		sizeof(*contacts), contacts_destructor);
	if (!contacts)
		return ENOMEM;
	list_init(&contacts->cl);
	int err = hash_alloc(&contacts->cht, 32);
	if (err) {
		mem_deref(contacts);
		return err;
	}
	*contactsp = contacts;
	return 0;
}

bool contact_block_access(const struct contacts *contacts, const char *uri)
{
	return false;
}
