// What a user's import of many contacts sends: the "contacts" array of
// "contacts.import", each contact of its own name and number.
#pragma once

#include <string>

/* n contacts named "Imported <tag> <i>", numbered "+1438" and i on seven
 * digits: a JSON array text. */
inline std::string imported_contacts(size_t n, const std::string &tag)
{
	std::string list = "[";
	list.reserve(n * 64);
	for (size_t i = 0; i < n; i++) {
		const std::string k = std::to_string(i);
		list += std::string(i ? "," : "") + "{\"name\":\"Imported " + tag +
			" " + k + "\",\"number\":\"+1438" +
			std::string(7 - k.size(), '0') + k + "\"}";
	}
	return list + "]";
}
