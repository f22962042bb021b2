// JSON texts that hold as many values as the bounds of a JSON text
// (compat.h) let through, or one more, for the tests and the benchmarks.
#pragma once

#include "compat.h"

#include <algorithm>
#include <string>

/* n copies of item, as the items of an array (without its brackets). */
inline std::string copies_of(const std::string &item, size_t n)
{
	std::string s;
	s.reserve(n * (item.size() + 1));
	for (size_t i = 0; i < n; i++)
		s += (i ? "," : "") + item;
	return s;
}

/* {"a0":[item,...],"a1":[...],...}: n in all of the object, its arrays
 * and their items, no array longer than an array may be. With the item 0
 * that is n values; with {} it is n objects and arrays. */
inline std::string text_spread(size_t n, const std::string &item)
{
	std::string s = "{";
	size_t left = n - 1;
	for (size_t i = 0; left; i++) {
		const size_t items = std::min<size_t>(left - 1, JSON_ITEMS_MAX);
		s += (i ? ",\"a" : "\"a") + std::to_string(i) + "\":[" +
		     copies_of(item, items) + "]";
		left -= 1 + items;
	}
	return s + "}";
}

inline std::string text_of_values(size_t n) { return text_spread(n, "0"); }

inline std::string text_of_containers(size_t n)
{
	return text_spread(n, "{}");
}

/* A configuration whose "accounts" holds n empty objects: n + 2 objects
 * and arrays in all. */
inline std::string config_of_empty_accounts(size_t n)
{
	return "{\"revision\":\"empty\",\"accounts\":[" + copies_of("{}", n) +
	       "]}";
}
