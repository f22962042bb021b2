// The text work of the message search: folding away accents and capitals,
// which conversations answer a search, and a snippet with its match in
// bold for the styled text of the list of texts found. Pure functions, safe
// on any thread.
#pragma once

#include <QString>

namespace messagesearch {

/* The text decomposed (NFD), its non-spacing marks dropped and in lower
 * case: "Éloïse" and "eloise" fold alike. Ligatures and other
 * compatibility characters are kept as they are. */
QString folded(const QString &text);

/* A search text made ready once for the conversation rows it is matched
 * against. */
class ConversationQuery
{
public:
	explicit ConversationQuery(const QString &search);

	/* Whether a conversation stays: its folded name contains the folded
	 * search, or the search holds 3 digits or more and the other party's
	 * address, as written, contains those digits (everything else of the
	 * search dropped). An empty search keeps every conversation. */
	bool matches(const QString &name, const QString &peer) const;
	/* The same, with the name already folded. */
	bool matchesFolded(const QString &foldedName, const QString &peer) const;
	/* Whether every conversation that answers this search answered the
	 * one before too (this one extends it), so that only those need
	 * looking at again. */
	bool narrows(const ConversationQuery &before) const;

private:
	QString folded_;
	QString digits_;
};

/* The text with "&", "<" and ">" written as entities, so that styled text
 * shows them as written. */
QString escaped(const QString &text);

/* The snippet as styled text: escaped, with the first match of q in bold,
 * accents and capitals ignored; the bold part keeps the text's own
 * characters. Nothing is bold when q folds to nothing, does not occur,
 * or when folding changed the text's length (a separate combining mark,
 * a character whose lower case is longer), since positions would no
 * longer match. */
QString marked(const QString &text, const QString &q);

} // namespace messagesearch
