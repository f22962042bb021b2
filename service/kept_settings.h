// The user's setting changes that the service took, as the hosted service
// keeps them: each accepted change becomes an editable entry of the
// configuration's "settings" the next time the computer fetches it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct odict;

namespace svc {

class KeptSettings {
public:
	/* Takes the "changes" of a settings push body ({"key", "value"} or
	 * {"key", "reset": true}); returns the keys taken. A reset forgets
	 * the key's kept value. */
	std::vector<std::string> take(const std::string &push_body);

	/* The settings object text with every kept value laid over it as
	 * {"v": value, "edit": true}. */
	std::string over(const std::string &settings) const;

	/* The kept values as one JSON object (key: value), and back from
	 * such an object (decoded). */
	std::string text() const;
	void load(const struct odict *object);

private:
	std::map<std::string, std::string> values_;  /* key -> JSON text */
};

} // namespace svc
