// Everything known about one number, gathered afresh on each question:
// who it belongs to (a line of this computer, a contact of the user's book
// or of a shared book, a directory entry, or a caller name from its
// calls), its calls in the shown history and its text-message
// conversations; and what is known of a contact that has no number.
// Interface thread only.
#pragma once

#include <QVariantMap>

class Contacts;
class TextMessages;
class History;
class Lines;

class PersonRecords
{
public:
	PersonRecords(const Contacts &contacts, const History &history,
		      const TextMessages &texts, const Lines &lines)
		: contacts_(contacts), history_(history), texts_(texts), lines_(lines)
	{
	}

	/* {"number", "name", "source"} (the name a line's, for a number of
	 * this computer: ownlines.h), with "contact" for a contact of the
	 * user's own book, and "calls" (at most 30, newest first) and
	 * "texts" when the number has a key. */
	QVariantMap person(const QString &number) const;
	/* The record of the contact or directory entry of that id: that of
	 * its number, or for one without a number its name and kind alone
	 * (the number empty, no calls nor texts); empty when there is no
	 * such row. */
	QVariantMap ofContact(const QString &contactId) const;

private:
	const Contacts &contacts_;
	const History &history_;
	const TextMessages &texts_;
	const Lines &lines_;
};
