#include "screenobjects.h"

#include "areas.h"

std::vector<ScreenObject> screenObjects([[maybe_unused]] Areas &areas)
{
	return {
		/* One row per object: {"Name", &areas.member}. */
		{"ContactsShown", &areas.contactsShown},
	};
}
