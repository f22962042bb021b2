// The notes of the memo index, one per number: a number written in any
// form ("+1 514 555 0100", "514-555-0100") is one number under the key by
// which the interface looks its note up.
#include "memo.h"

#include "numberkey.h"

#include <algorithm>

namespace {

/* What makes two notes the same number's. */
std::string number_of(const std::string &number)
{
	const std::string key = number_dial_key(number.c_str());
	return key.empty() ? "=" + number : key;
}

} // namespace

void memo_note_set(struct memo_index *ix, const char *number,
		   const char *text, int64_t at)
{
	const std::string same = number_of(number ? number : "");
	std::erase_if(ix->notes, [&same](const memo_note &n) {
		return number_of(n.number) == same;
	});
	if (str_isset(text))
		ix->notes.push_back({number, text, at});
}

void memo_notes_keep_newest(struct memo_index *ix)
{
	std::vector<memo_note> kept;
	std::vector<std::string> numbers;
	for (auto n = ix->notes.rbegin(); n != ix->notes.rend(); ++n) {
		const std::string number = number_of(n->number);
		const auto seen = std::find(numbers.begin(), numbers.end(), number);
		if (seen == numbers.end()) {
			kept.push_back(*n);
			numbers.push_back(number);
		} else if (n->at > kept[size_t(seen - numbers.begin())].at) {
			kept[size_t(seen - numbers.begin())] = *n;
		}
	}
	std::reverse(kept.begin(), kept.end());
	ix->notes = std::move(kept);
}
