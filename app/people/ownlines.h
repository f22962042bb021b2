// How the screens name a number that reaches a line of this computer: by
// the line ("Alice Martin (alice)"), whether the number is the line's
// address, one of its caller IDs or the extension of a directory entry
// whose number is one of those; every other number as the contacts name
// it. Interface thread only.
#pragma once

#include <QString>

class Contacts;
class Lines;

namespace ownlines {

/* The line of this computer that the number (or address) reaches, by
 * any of its numbers; empty when none. */
QString lineOf(const Lines &lines, const Contacts &contacts, const QString &number);

/* The name of a number (or address): its line's when it reaches one of
 * this computer's, else Contacts::displayFor's. */
QString nameOf(const Lines &lines, const Contacts &contacts, const QString &peer,
	       const QString &peerName);

} // namespace ownlines
