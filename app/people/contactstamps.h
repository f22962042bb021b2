// What the people list knew of each book contact when it last took the
// whole list: a stamp of the contact's record (a hash of its members and
// values), so that a list that comes again, mostly as it was, builds rows
// only for the contacts that came, changed or went. The stamps of a long
// list are made where its event is read, off the interface thread (stamp);
// the rest on the interface thread only.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>

class ContactStamps
{
public:
	/* How a list differs from the one taken before. */
	struct Difference {
		/* The places in the list of the records that came or changed. */
		QList<qsizetype> made;
		/* The ids whose rows go: contacts no longer listed, or changed. */
		QSet<QString> gone;
		/* The list can't be taken a contact at a time (an id twice,
		 * or nothing taken before): every row is made anew. */
		bool whole = false;

		bool none() const { return !whole && made.isEmpty() && gone.isEmpty(); }
	};

	/* The member in which a contacts event carries the stamps of its
	 * records, one a record in their order. */
	static constexpr QLatin1String stampsKey{"stamps"};
	/* Puts the stamps of the records of a contacts event into it. Any
	 * thread. */
	static void stamp(QJsonObject &ev);

	/* What the records change against the list taken before, by the
	 * stamps given with them (made here when not one a record); the
	 * stamps are those of the records from now on. */
	Difference take(const QJsonArray &records, const QJsonArray &stamps = {});
	/* Forgets every stamp: the next list is taken whole. */
	void clear() { stamps_.clear(); }

private:
	struct Stamp {
		size_t hash = 0;
		/* The take that last found the id listed. */
		quint64 seen = 0;
	};

	QHash<QString, Stamp> stamps_;
	quint64 takes_ = 0;
};
