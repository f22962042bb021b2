// A password field as the accessibility tree gives it to the programs that
// read it (a screen reader, and any other program of the session): named
// by its label, a password field that takes the focus, and what it holds
// only as it shows, one mask character for each typed one. Qt Quick's own
// object for a text field hands out the typed text itself, its echo mode
// notwithstanding.
#pragma once

/* From now on, the text fields whose echo mode hides what is typed are
 * given to the tree as above. Once, when the application starts. */
void installMaskedPasswordFields();
