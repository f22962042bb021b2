// Everything known about one number, gathered afresh on each question:
// who it belongs to (a contact of the user's book or of a shared book, a
// directory entry, or a caller name from its calls), its calls in the
// shown history and its text-message conversations. Interface thread only.
#pragma once

#include <QVariantMap>

class Contacts;
class TextMessages;
class History;

class PersonRecords
{
public:
	PersonRecords(const Contacts &contacts, const History &history,
		      const TextMessages &texts)
		: contacts_(contacts), history_(history), texts_(texts)
	{
	}

	/* {"number", "name", "source"}, with "contact" for a contact of the
	 * user's own book, and "calls" (at most 30, newest first) and
	 * "texts" when the number has a key. */
	QVariantMap person(const QString &number) const;

private:
	const Contacts &contacts_;
	const History &history_;
	const TextMessages &texts_;
};
