/*
 * Gathers texts by recursion: an invisible item cuts off its whole branch, and the starting item's
 * own text is left out.
 */
#include "quick_texts.h"

#include <QQuickItem>

QStringList visibleTexts(QQuickItem *from)
{
	QStringList out;
	const QList<QQuickItem *> children = from->childItems();
	for (QQuickItem *child : children) {
		if (!child->isVisible())
			continue;
		const QString text = child->property("text").toString();
		if (!text.isEmpty())
			out << text;
		out << visibleTexts(child);
	}
	return out;
}
