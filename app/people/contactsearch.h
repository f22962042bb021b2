// How a row of the contacts model answers a search: by the words of its
// name and company, typed without accents or capitals, or by the digits of
// one of its numbers.
#pragma once

#include "contactrow.h"
#include "foldtext.h"

#include <QString>
#include <QStringList>

namespace contactsearch {

using ::foldText;

/* What a query's words are looked for in: the row's name and company. */
QString haystackOf(const ContactRow &row);

/* All that a search reads of a row, in one text to fold once and keep:
 * its haystack (left empty for a row without a number, which answers no
 * words), then the dial characters of each of its numbers, each after a
 * separator that no query holds. */
QString searchTextOf(const ContactRow &row);

/* A search text made ready once for the rows it is matched against. */
class Query
{
public:
	explicit Query(const QString &text);

	/* The number through which the row answers, or empty when it does
	 * not: its number for a query that is empty or whose words all
	 * occur in its name and company; for a query that is a number, the
	 * first of its numbers that holds the query's digits. */
	QString match(const ContactRow &row) const;
	/* Whether the search shows the row of that folded search text
	 * (foldText of searchTextOf): every row for a query of blanks alone,
	 * else a row that answers it (as match does). */
	bool shows(QStringView searchText) const;
	/* Whether every query made of this one with more typed at its end
	 * answers only rows that this one answers, so that its search may
	 * look among those alone. Not so for a number begun with its
	 * punctuation ("+", "(", "+ (" ...): that answers no row by digits
	 * until a digit is typed. */
	bool narrowsAsTyped() const;

private:
	/* Every word occurs in the folded haystack. */
	bool wordsIn(QStringView haystack) const;
	/* The query's digits occur in these dial characters. */
	bool digitsIn(QStringView dialChars) const;

	bool empty_;
	bool number_;
	QStringList words_;
	/* The digits, "*" and "#" of a query written as a number; empty for
	 * any other. */
	QString digits_;
};

/* Whether a search for the query shows the row (see Query::shows). */
bool contactShown(const ContactRow &row, const QString &query);

} // namespace contactsearch
