#include "ownlines.h"

#include "contactrow.h"
#include "contacts.h"
#include "lines.h"
#include "numberforms.h"

QString ownlines::lineOf(const Lines &lines, const Contacts &contacts, const QString &number)
{
	const QString line = lines.ownLine(number);
	if (!line.isEmpty())
		return line;
	/* A directory entry rings one phone by its number and its extension
	 * alike: the extension of a line of this computer is that line. */
	const ContactRow *owner = contacts.ownerOf(numberforms::numberOf(number));
	if (!owner || owner->source != ContactRow::Source::Directory)
		return {};
	for (const QString &other : owner->allNumbers()) {
		const QString own = lines.ownLine(other);
		if (!own.isEmpty())
			return own;
	}
	return {};
}

QString ownlines::nameOf(const Lines &lines, const Contacts &contacts, const QString &peer,
			 const QString &peerName)
{
	const QString line = lineOf(lines, contacts, peer);
	return line.isEmpty() ? contacts.displayFor(peer, peerName) : lines.name(line);
}
