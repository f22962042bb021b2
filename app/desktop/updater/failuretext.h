// What the user is told when an update, or the fetch of the release
// notes, failed: the reason behind the updater's failure code, in the
// interface's language (context "Updater").
#pragma once

#include <QString>

namespace release {

struct Failure {
	QString code;           /* the failure code word (Updater::error,
				 * Updater::notesError) */
	QString version;        /* of the release on offer */
	bool notNewer = false;  /* that version is not newer than the running one */
	QString target;         /* the file the package was to replace */
};

/* One sentence; the code itself in it for a code it doesn't know. */
QString failureText(const Failure &failure);

} // namespace release
