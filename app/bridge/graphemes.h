// A text cut into what a reader takes as single characters (grapheme
// clusters: a letter with its accents, an emoji with its modifiers and
// joiners), for screens that give each character a place of its own.
#pragma once

#include <QString>
#include <QStringList>

namespace graphemes {

QStringList split(const QString &text);

} // namespace graphemes
