// The first and last name of a new contact, made from the name a caller's
// network gave (often in capitals, sometimes "Last, First", sometimes a
// placeholder such as "Unknown caller"). Pure functions.
#pragma once

#include <QString>
#include <utility>

namespace names {

/* The name with a capital at its start; a name written all in lower case
 * also gets one after every blank, "-", "'", "’", "." and "(". A name that
 * already holds a capital keeps the others as written. */
QString cap(const QString &name);

/* (first, last) of a caller name: "TREMBLAY, ELISE" gives ("Elise",
 * "Tremblay"); a placeholder name or a text without letters gives two
 * empty texts. */
std::pair<QString, QString> split(const QString &name);

} // namespace names
