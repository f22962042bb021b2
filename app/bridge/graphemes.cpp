// Grapheme clusters through Qt's boundary finder.
#include "graphemes.h"

#include <QTextBoundaryFinder>

namespace graphemes {

QStringList split(const QString &text)
{
	QStringList out;
	QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
	qsizetype from = 0;
	while (finder.toNextBoundary() > 0) {
		out << text.mid(from, finder.position() - from);
		from = finder.position();
	}
	return out;
}

} // namespace graphemes
