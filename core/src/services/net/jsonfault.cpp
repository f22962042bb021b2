// Naming what is wrong with a reply body before anyone reads it.
#include "services/net/jsonfault.h"

#include "compat.h"

namespace {

// Turns a reply body into a short phrase naming its fault, or null when it is a single JSON object
// within the limits. net_json_fault_judged does the work in a fixed order: empty body, nesting
// depth, json_judge, then the kind of the outermost value. net_json_fault is the same check
// without the verdict.
bool blank(uint8_t c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* The deepest nesting of containers outside strings. */
size_t nesting(const uint8_t *p, size_t len)
{
	// Brackets inside strings are passed over: [{"a":"]["}] gives 2. Kinds are not matched, and a
	// surplus closing bracket leaves depth at 0 instead of wrapping round.
	size_t depth = 0, deepest = 0;
	bool in_string = false, escaped = false;
	for (size_t i = 0; i < len; i++) {
		const uint8_t c = p[i];
		if (in_string) {
			if (escaped)
				escaped = false;
			else if (c == '\\')
				escaped = true;
			else if (c == '"')
				in_string = false;
			continue;
		}
		if (c == '"')
			in_string = true;
		else if (c == '{' || c == '[') {
			if (++depth > deepest)
				deepest = depth;
		}
		else if ((c == '}' || c == ']') && depth)
			depth--;
	}
	return deepest;
}

} // namespace

const char *net_json_verdict_words(enum json_verdict verdict)
{
	switch (verdict) {
	case JSON_VALID:
		return nullptr;
	case JSON_TOO_MANY_ITEMS:
		return "the reply holds too many items in one array or object";
	case JSON_TOO_MANY_VALUES:
		return "the reply holds too many values";
	case JSON_TOO_MANY_CONTAINERS:
		return "the reply holds too many arrays and objects";
	default:
		return "the reply is not JSON";
	}
}

bool net_json_verdict_bound(enum json_verdict verdict)
{
	return verdict == JSON_TOO_MANY_ITEMS ||
	       verdict == JSON_TOO_MANY_VALUES ||
	       verdict == JSON_TOO_MANY_CONTAINERS;
}

const char *net_json_fault(const uint8_t *body, size_t len,
			   unsigned max_depth)
{
	return net_json_fault_judged(body, len, max_depth, nullptr);
}

const char *net_json_fault_judged(const uint8_t *body, size_t len,
				  unsigned max_depth,
				  enum json_verdict *verdict)
{
	// Set first, so that the early returns for an empty or too deep body leave a verdict too.
	if (verdict)
		*verdict = JSON_MALFORMED;
	size_t start = 0;
	while (body && start < len && blank(body[start]))
		start++;
	if (!body || start == len)
		return "the reply is empty";
	if (nesting(body, len) > max_depth)
		return "the reply nests too deep";
	const enum json_verdict v = json_judge((const char *)body, len,
					       max_depth);
	if (verdict)
		*verdict = v;
	if (v != JSON_VALID)
		return net_json_verdict_words(v);
	// Valid JSON such as [1] gets this far, so the verdict already stored is taken back.
	if (body[start] != '{') {
		if (verdict)
			*verdict = JSON_MALFORMED;
		return "the reply is not a JSON object";
	}
	return nullptr;
}
