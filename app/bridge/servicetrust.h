// The one trust of every request to the service: the core's clients, the
// screens' pictures and the updater's downloads verify a server against
// the system's authorities plus those of one CA file (the start option
// "ca_file"). Any thread.
#pragma once

#include <QSslConfiguration>
#include <QString>

namespace servicetrust {

/* The CA file of the service's requests: SVILO_CA_FILE when set (a
 * service certified by its own authority, as the local stand-in is),
 * else the system's bundle of the first of its usual places that exists
 * (macOS, then Debian, then Fedora). */
QString caFile();

/* TLS that verifies against the system's authorities and those of the
 * PEM file at path (none added when path is empty or holds none). A file
 * larger than SVILO_CA_FILE_MAX, or no regular file, is not read, and
 * said so on standard error. */
QSslConfiguration configuration(const QString &path);

} // namespace servicetrust
