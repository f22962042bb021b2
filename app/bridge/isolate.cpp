// Bidirectional isolation of untrusted text.
#include "isolate.h"

#include <QList>

namespace bidi {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popIsolate = 0x2069;

/* Whether the character can change the order of text beyond itself. */
bool reorders(QChar::Direction d)
{
	switch (d) {
	case QChar::DirR:
	case QChar::DirAL:
	case QChar::DirAN:
	case QChar::DirRLE:
	case QChar::DirRLO:
	case QChar::DirLRE:
	case QChar::DirLRO:
	case QChar::DirPDF:
	case QChar::DirRLI:
	case QChar::DirLRI:
	case QChar::DirFSI:
	case QChar::DirPDI:
		return true;
	default:
		return false;
	}
}

bool opensIsolate(QChar::Direction d)
{
	return d == QChar::DirRLI || d == QChar::DirLRI || d == QChar::DirFSI;
}

} // namespace

QString isolated(const QString &text)
{
	bool needed = false;
	for (const char32_t c : text.toUcs4())
		needed = needed || reorders(QChar::direction(c));
	if (!needed)
		return text;

	QString out;
	out.reserve(text.size() + 2);
	out += QChar(firstStrongIsolate);
	int open = 0;
	for (const QChar c : text) {
		const QChar::Direction d = c.direction();
		if (d == QChar::DirPDI && open == 0)
			continue;
		open += opensIsolate(d) ? 1 : d == QChar::DirPDI ? -1 : 0;
		out += c;
	}
	/* Ends for the isolates the text left open, then the wrapper's own:
	 * what follows stands outside, whatever the text held. */
	out += QString(open + 1, QChar(popIsolate));
	return out;
}

} // namespace bidi
