// The files in which the local service keeps its state across runs (the
// --state of svilo-service): read whole, and written whole into a new file
// that takes the old one's place, readable by its owner only (they hold
// the computers' secrets and the users' sign-ins).
#pragma once

#include <string>

namespace svc {

/* The file's bytes; exists tells whether it could be opened. */
std::string read_state_file(const std::string &path, bool &exists);

/* Writes text as the file at path (path + ".tmp", then a rename);
 * false when it could not be written. */
bool write_state_file(const std::string &path, const std::string &text);

} // namespace svc
