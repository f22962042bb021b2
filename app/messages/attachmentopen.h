// Showing and opening the files of messages: only a web link of the
// service or the user's own local file is ever shown, and a file that
// could run is never opened: its folder is shown instead.
#pragma once

#include <QString>
#include <QUrl>

namespace attachmentopen {

/* The URL under which a message's file is shown: url when it is a valid
 * http or https link with a host (any other non-empty url gives an empty
 * URL, never path); else path as a local-file URL; else empty. */
QUrl attachmentUrl(const QString &url, const QString &path);

/* Whether a file with this name could run when opened: its suffix (the
 * text after the last ".", in any case) is one of the programs, scripts,
 * installers and shortcuts of the desktops. */
bool deniedName(const QString &fileName);

/* What opening a message's file does. */
struct Plan {
	/* What to hand to the desktop; empty when nothing is opened. */
	QUrl target;
	/* The interface log's warning when nothing could be shown; empty
	 * otherwise (a local file that no longer exists does nothing, without
	 * a word). */
	QString warning;
};

/* The plan for a message's file: its attachmentUrl, or for a local file
 * that is denied or executable the folder that holds it. */
Plan plan(const QString &url, const QString &path);

/* Hands target to the desktop (web links to the browser, files and folders
 * to their default application), or, when SVILO_OPEN_URL_FILE names a
 * file, writes target's text into that file instead. Returns whether
 * that was done. */
bool open(const QUrl &target);

} // namespace attachmentopen
