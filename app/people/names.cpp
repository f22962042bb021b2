/*
 * Turns a caller name into a contact's first and last name. split() tidies the blanks, drops
 * placeholders and repairs the capitals through cap(), then parts the text at a comma or, failing
 * that, at the first blank.
 */
#include "names.h"

#include <QSet>

namespace names {

namespace {

bool hasLetter(const QString &s)
{
	for (const QChar c : s)
		if (c.isLetter())
			return true;
	return false;
}

bool hasUpper(const QString &s)
{
	for (const QChar c : s)
		if (c.category() == QChar::Letter_Uppercase)
			return true;
	return false;
}

bool hasLower(const QString &s)
{
	for (const QChar c : s)
		if (c.category() == QChar::Letter_Lowercase)
			return true;
	return false;
}

bool startsPart(QChar c)
{
	static const QString separators = QStringLiteral("-'\u2019.(");
	return c.isSpace() || separators.contains(c);
}

/* What a network puts in the caller-name field when it gives no name. */
bool isPlaceholder(const QString &lower)
{
	// The whole text must match, so "unknown john" is a name. Entries must be in lower case,
	// single-spaced and without a final dot, the form in which split() passes the text.
	static const QSet<QString> placeholders = {
		"wireless caller", "unknown",	     "unknown caller", "unknown name",
		"unavailable",	   "private",	     "private caller", "private number",
		"anonymous",	   "restricted",     "blocked",	       "out of area",
		"toll free",	   "toll free call", "cell phone",     "inconnu",
		"appel privé",	   "privé",	     "confidentiel",   "indisponible"};
	return placeholders.contains(lower);
}

} // namespace

QString cap(const QString &name)
{
	if (!hasLetter(name))
		return name;
	QString out = name;
	// With a capital present only the first letter is raised: "jean McKay" gives "Jean McKay".
	// Without one, the loop further down turns "jean-paul o'neil" into "Jean-Paul O'Neil".
	if (hasUpper(name)) {
		for (QChar &c : out)
			if (c.isLetter()) {
				c = c.toUpper();
				break;
			}
		return out;
	}
	for (qsizetype i = 0; i < out.size(); ++i) {
		const bool partStart = i == 0 || startsPart(out.at(i - 1));
		if (partStart && out.at(i).category() == QChar::Letter_Lowercase)
			out[i] = out.at(i).toUpper();
	}
	return out;
}

std::pair<QString, QString> split(const QString &name)
{
	QString s = name.simplified();
	QString low = s.toLower();
	while (low.endsWith(QLatin1Char('.')))
		low.chop(1);
	if (!hasLetter(s) || isPlaceholder(low))
		return {};
	// cap() leaves existing capitals alone, so a text without lower case is lowered first;
	// "TREMBLAY" would otherwise stay as it is.
	s = hasLower(s) ? cap(s) : cap(s.toLower());

	const qsizetype comma = s.indexOf(QLatin1Char(','));
	if (comma >= 1) {
		const QString before = s.left(comma).trimmed();
		const QString after = s.mid(comma + 1).trimmed();
		if (!after.isEmpty())
			return {after, before};
		// Nothing follows the comma: "Tremblay," goes on as "Tremblay".
		s = before;
	}
	const qsizetype blank = s.indexOf(QLatin1Char(' '));
	// "Jean Paul Roy" gives "Jean" and "Paul Roy"; simplified() has left single blanks, so the
	// last name starts with none.
	if (blank >= 0)
		return {s.left(blank), s.mid(blank + 1)};
	return {s, QString()};
}

} // namespace names
