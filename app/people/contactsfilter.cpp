/*
 * Gives RowFilter one search text per row and tests it against the query held in query_: prepare
 * must have run before answers, while narrowsAsTyped makes a query of its own.
 */
#include "contactsfilter.h"

#include "contactrows.h"
#include "contacts.h"

ContactsFilter::ContactsFilter(Contacts &contacts)
	: RowFilter(*contacts.model()), contacts_(contacts)
{
}

QString ContactsFilter::textOf(int sourceRow) const
{
	return contactsearch::searchTextOf(contacts_.model().rowAt(sourceRow));
}

void ContactsFilter::prepare(const QString &search)
{
	query_.emplace(search);
}

bool ContactsFilter::answers(int, const QString &text) const
{
	return query_->shows(text);
}

bool ContactsFilter::narrowsAsTyped(const QString &search) const
{
	return contactsearch::Query(search).narrowsAsTyped();
}
