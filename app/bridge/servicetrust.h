// The one trust of every request to the service: the core's clients, the
// screens' pictures and the updater's downloads verify a server against
// the system's authorities plus those of one CA file (the start option
// "ca_file"). A CA file that can't be used is left out by each of them
// alike, and the system's authorities alone are trusted. Any thread.
#pragma once

#include <QSslConfiguration>
#include <QString>

namespace servicetrust {

/* The CA file of the service's requests: SVILO_CA_FILE when set (a
 * service certified by its own authority, as the local stand-in is),
 * else the system's bundle of the first of its usual places that exists
 * (macOS, then Debian, then Fedora). */
QString caFile();

/* Why the CA file at path can't be used, judged as the core judges it: 0
 * when it can (or path is empty); else EFBIG for one larger than
 * SVILO_CA_FILE_MAX, EISDIR or EINVAL for a folder or anything else that
 * is no regular file, EBADMSG for one that holds no certificate, or the
 * system's error (ENOENT ...). */
int check(const QString &path);

/* TLS that verifies against the system's authorities and those of the
 * PEM file at path (none added when path is empty). A file that can't be
 * used (check) adds none, and standard error says why. */
QSslConfiguration configuration(const QString &path);

} // namespace servicetrust
