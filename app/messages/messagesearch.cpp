#include "messagesearch.h"

#include "contactsearch.h"

namespace messagesearch {

namespace {

/* The folding of the snippets: decomposed, the combining diacritical
 * marks (U+0300 to U+036F) dropped, lower case. All of them are in the
 * basic plane, so code units can be dropped one by one. */
QString snippetFold(const QString &text)
{
	QString out = text.normalized(QString::NormalizationForm_D);
	out.removeIf([](QChar c) { return c.unicode() >= 0x0300 && c.unicode() <= 0x036f; });
	return out.toLower();
}

QString asciiDigits(const QString &text)
{
	QString out;
	for (const QChar c : text)
		if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
			out.append(c);
	return out;
}

} // namespace

QString folded(const QString &text)
{
	return contactsearch::foldText(text);
}

ConversationQuery::ConversationQuery(const QString &search)
	: folded_(folded(search)), digits_(asciiDigits(search))
{
}

bool ConversationQuery::matches(const QString &name, const QString &peer) const
{
	return folded_.isEmpty() || matchesFolded(folded(name), peer);
}

bool ConversationQuery::matchesFolded(const QString &foldedName, const QString &peer) const
{
	if (folded_.isEmpty() || foldedName.contains(folded_))
		return true;
	return digits_.size() >= 3 && peer.contains(digits_);
}

bool ConversationQuery::narrows(const ConversationQuery &before) const
{
	if (before.folded_.isEmpty())
		return true;
	if (folded_.isEmpty() || !folded_.contains(before.folded_))
		return false;
	/* A match by the digits alone needs the digits before to have
	 * matched too. */
	return digits_.size() < 3 || (before.digits_.size() >= 3 && digits_.contains(before.digits_));
}

QString escaped(const QString &text)
{
	QString out = text;
	out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
	out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
	out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
	return out;
}

QString marked(const QString &text, const QString &q)
{
	const QString f = snippetFold(text);
	const QString n = snippetFold(q);
	const qsizetype at = n.isEmpty() ? -1 : f.indexOf(n);
	if (at < 0 || f.size() != text.size())
		return escaped(text);
	return escaped(text.left(at)) + QLatin1String("<b>") + escaped(text.mid(at, n.size())) +
	       QLatin1String("</b>") + escaped(text.mid(at + n.size()));
}

} // namespace messagesearch
