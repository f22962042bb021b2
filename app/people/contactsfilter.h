// The rows of the contacts list that answer the contacts page's search, in
// the list's order: a row that does not match is left out, so that it
// takes no room and no delegate. The folded name and company of each row,
// with the dial characters of its numbers, are made once, not once per
// key; a key typed at the end of the search looks only at the rows that
// answered before it, except after a number's first punctuation ("+",
// "("), which no row answers by its digits yet.
// Interface thread only.
#pragma once

#include "contactsearch.h"
#include "rowfilter.h"

#include <optional>

class Contacts;

class ContactsFilter : public RowFilter
{
	Q_OBJECT

public:
	explicit ContactsFilter(Contacts &contacts);

protected:
	QString textOf(int sourceRow) const override;
	void prepare(const QString &search) override;
	bool answers(int sourceRow, const QString &text) const override;
	bool narrowsAsTyped(const QString &search) const override;

private:
	const Contacts &contacts_;
	std::optional<contactsearch::Query> query_;
};
